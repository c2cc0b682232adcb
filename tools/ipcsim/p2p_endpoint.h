// The camera's peer-to-peer side: it registers its UID with the rendezvous
// service through the device agent and serves the channels a client opens:
//   0             commands, as I/O controls carrying the 88-byte frames
//   1..N          live channel c - 1 (N = the camera's channel count)
//   N + 1         device messages
//   N + 2..N + 5  playbacks, N + 6 the download
// The camera does not hold a client to these numbers: every channel
// answers every request, and the channel a transfer or live start came on
// carries its data.
//
// Camera-side choices the client leaves open:
// - A command I/O control whose type does not carry the code its frame
//   names (type 0 among them) is answered with result 1 (unknown).
// - The channel-count answer (60 bytes, type 817) holds the count at 48.
// - The search answer is the header and the count (92 bytes, total 92);
//   the records follow as one frame on the same channel.
// - Playback and download data: the first frame starts with the 64-bit
//   total, then recorded data; every frame carries transfer_frame bytes.
// - Live video frames come at the configured rate with time stamps in
//   milliseconds, each with an audio frame of the same time while audio
//   is on; frames without room at the client are dropped (and reported).
// - Device messages are I/O controls of type 0xFF004002 with the 84-byte
//   record, sent on every channel that subscribed.
// - Start and stop requests of live channels get no answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device_agent.h"
#include "ipc_sim.h"

namespace ipcsim {

struct P2pBehaviour {
  bool answer_channel_count = true;
  std::optional<uint32_t> channel_count;  // sent instead of the camera's own count
  // Live video frames, sent in turn and again from the start; none: made-up
  // frames of a few kilobytes, the first of every 25 a key frame.
  std::vector<std::vector<uint8_t>> video_frames;
  std::vector<uint8_t> audio_frame = std::vector<uint8_t>(320, 0xD5);
  int fps = 25;
  int frame_limit = -1;  // live video frames per start; -1 without end
  uint64_t first_timestamp_ms = 1000000;
  std::size_t transfer_frame = 64 * 1024;
  bool total_frame_alone = false;       // the first transfer frame holds the total only
  std::set<uint32_t> unanswered_types;  // I/O controls the camera never answers
};

struct IoctrlLog {
  uint32_t number = 0;  // the service channel number it came on
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct P2pLiveLog {
  uint32_t number = 0;
  uint32_t camera = 0;
  uint32_t kind = 0;
  int video_starts = 0;
  int audio_starts = 0;
  int video_stops = 0;
  int audio_stops = 0;
  int video_sent = 0;
  int audio_sent = 0;
};

class P2pEndpoint final : public p2p::DeviceHandler {
 public:
  explicit P2pEndpoint(IpcSim& sim, int channels = 1);
  ~P2pEndpoint() override;
  P2pEndpoint(const P2pEndpoint&) = delete;
  P2pEndpoint& operator=(const P2pEndpoint&) = delete;

  // Registers `uid` with the service at "host:port"; direct: the camera also
  // takes direct sessions, else it only connects outward (relay).
  bool Start(const std::string& uid, const std::string& service, bool direct = true);
  void Stop();
  bool WaitRegistered(int wait_ms);
  p2p::DeviceAgent* agent() { return agent_.get(); }

  void SetBehaviour(P2pBehaviour behaviour);
  // Sends a message record on every subscribed channel; how many got it.
  int SendMessageRecord(const std::vector<uint8_t>& record);
  // The 84-byte record: time stamp at 8, camera channel at 12, kind at 16,
  // text at 20, text length at 80 (the text's length unless given).
  static std::vector<uint8_t> MessageRecord(uint32_t timestamp, uint32_t camera, uint32_t kind,
                                            const std::string& text, std::optional<uint32_t> length = {});

  // Runs `act` on every open channel with this number (faults: close it,
  // send lost notices, odd frames). How many there were.
  int WithChannel(uint32_t number, const std::function<void(p2p::DeviceChannel&)>& act);

  std::vector<IoctrlLog> Ioctrls() const;
  std::vector<IoctrlLog> IoctrlsOfType(uint32_t type) const;
  std::vector<P2pLiveLog> Live() const;
  std::size_t OpenChannels() const;
  // Waits until `ready` holds, at most `wait`.
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds wait = std::chrono::seconds(10));

  // ---- p2p::DeviceHandler
  std::optional<std::string> PasswordFor(const std::string& account) override;
  bool Serves(uint32_t number) override;
  void OnOpen(const std::shared_ptr<p2p::DeviceChannel>& channel) override;
  void OnIoctrl(const std::shared_ptr<p2p::DeviceChannel>& channel, uint32_t type, std::vector<uint8_t> data) override;
  void OnClean(const std::shared_ptr<p2p::DeviceChannel>& channel, uint8_t flags) override;
  void OnClose(const std::shared_ptr<p2p::DeviceChannel>& channel) override;

 private:
  class Channel;
  std::shared_ptr<Channel> Find(const p2p::DeviceChannel* device);
  void JoinRetired();
  P2pBehaviour behaviour() const;
  void Log(IoctrlLog entry);
  void UpdateLive(uint32_t number, const std::function<void(P2pLiveLog&)>& change);

  IpcSim& sim_;
  const int channels_;
  std::unique_ptr<p2p::DeviceAgent> agent_;
  mutable std::mutex mutex_;
  P2pBehaviour behaviour_;
  std::map<const p2p::DeviceChannel*, std::shared_ptr<Channel>> open_;
  std::list<std::shared_ptr<Channel>> retired_;
  std::vector<IoctrlLog> ioctrls_;
  std::map<uint32_t, P2pLiveLog> live_;
};

}  // namespace ipcsim
