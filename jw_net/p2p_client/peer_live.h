// One live entry of a peer-to-peer login: the live stream of one camera
// channel on its own service channel, received by a video thread and an
// audio thread that hand frames to the caller's data callback. The entry
// is also the live session handle (marker 4444). Stopping tells the device,
// clears the channel, joins the threads and waits for a message callback
// under way, so no callback runs once it returned; the channel stays open
// for the next start. Each start runs a fresh thread pair with its own run flag, so
// a quick stop and start never leaves two pairs running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "jw_net.h"
#include "live_client/live_session.h"

namespace jwnet {
struct Login;
}

namespace jwnet::p2p_client {

class PeerSession;

struct LiveCallbacks {
  JW_NET_STREAMDATA_CALLBACK data = nullptr;
  JW_NET_STREAMMSG_CALLBACK message = nullptr;
  void* user = nullptr;
};

inline constexpr std::size_t kVideoBuffer = 204800;
inline constexpr std::size_t kAudioBuffer = 1024;

class PeerLiveEntry : public LiveSession {
 public:
  PeerLiveEntry() { marker = kPeerEntryMarker; }
  ~PeerLiveEntry();

  // 0 (also when it already runs: only the callbacks change) or -1.
  int Start(PeerSession& session, int camera_channel, int kind, const LiveCallbacks& callbacks);
  void Stop(PeerSession& session);
  // Stop, then the channel is closed.
  void Close(PeerSession& session);
  // How many of its two threads are inside their receive loops.
  int active_threads() const { return active_.load(); }
  bool IsOwnThread() const;
  // A device message for this channel, from the message thread.
  void DeliverMessage(int type, const char* text, int length, uint32_t timestamp);

 private:
  void VideoLoop(int channel, const std::atomic<bool>& go);
  void AudioLoop(int channel, const std::atomic<bool>& go);
  // Stops the running pair; joins it unless called from it.
  void StopLocked(PeerSession& session);
  void JoinThreads();

  std::mutex control_;
  std::recursive_mutex callbacks_mutex_;  // a callback may start its entry again
  LiveCallbacks callbacks_;
  std::atomic<bool> running_{false};
  int channel_index_ = -1;
  std::shared_ptr<std::atomic<bool>> go_;
  std::thread video_;
  std::thread audio_;
  // Set by the threads themselves, so callbacks can tell them apart.
  std::atomic<std::thread::id> video_id_{};
  std::atomic<std::thread::id> audio_id_{};
  std::atomic<int> active_{0};
};

// JW_NET_StartStream of a peer-to-peer login: camera channel 0..15 (else
// -12) on its live entry, which is the session handle; then the message
// channel, whose failure does not fail the start. A second start of a
// running channel only takes the new callbacks and user value.
int StartPeerStream(Login& login, int channel, int kind, JW_NET_STREAMDATA_CALLBACK data,
                    JW_NET_STREAMMSG_CALLBACK message, void* user, JW_NET_SESSION* out);
// JW_NET_StopStream of a live entry: the entry stays for the next start.
int StopPeerStream(LiveSession& entry);

}  // namespace jwnet::p2p_client
