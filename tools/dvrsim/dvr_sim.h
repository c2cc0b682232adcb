// A simulated DVR for tests and for running by hand: the device side of the
// binary protocol on the device port (type, administrator check, live
// streams, stream sound, key frame), a listener on the text-RPC port, and
// optionally a directory server. Every byte received is logged so tests can
// compare requests byte for byte; replies and streams can be scripted.
//
// Choices of this simulator where the protocol leaves the device side open:
// - Command 10 answer: 500 bytes, all zero except the reply head (size 500,
//   error 0), the little-endian int 1 at offset 20, and offsets 24..27 =
//   0x01, 0x00, type, sub-type.
// - Command 25 answer: 16 bytes: size 16, login result, mask word,
//   capability word. The login result is the configured one when user and
//   password match, `refused_login_result` otherwise.
// - Command 3 answer: 16 bytes: size 16, error, then two words: the
//   connection number and the channel (little-endian). Error 5 when the
//   channel mask does not name exactly one channel below `channels`, error
//   1 when the credentials do not match. Then the 512-byte stream header and
//   the stream, one channel per connection.
// - Commands 26 and 33 answer an 8-byte head; command 26 answers error 1 when
//   its two words name no running stream. Unknown commands answer error 1.
// - Recordings, playback, alarms, talk and maintenance: see
//   recording_store.h, playback_hub.h, alarm_hub.h and maintenance_state.h.
// - Directory reply: 72 bytes: little-endian 50, the identifier (at most 39
//   characters, zero-padded to offset 44), the IPv4 address at 44, media and
//   command ports at 48 and 50 (little-endian), zeros to the end. An unknown
//   identifier is answered by closing the connection.
#pragma once

#include <array>
#include <atomic>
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
#include <string>
#include <thread>
#include <vector>

#include "alarm_hub.h"
#include "live_source.h"
#include "mctp/mctp_service.h"
#include "maintenance_state.h"
#include "playback_hub.h"
#include "recording_store.h"
#include "sim_script.h"
#include "sim_socket.h"

namespace dvrsim {

class Session;

struct DirectoryEntry {
  std::array<std::uint8_t, 4> ip{};
  std::uint16_t media_port = 0;
  std::uint16_t command_port = 0;
};

// Makes the live source of a channel; stream_choice is the request's word B.
using LiveSourceFactory =
    std::function<std::unique_ptr<LiveSource>(int channel, std::uint32_t stream_choice)>;

struct DvrSimConfig {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;      // device port; 0 picks an ephemeral port
  std::uint16_t rpc_port = 0;  // text-RPC port; 0 picks an ephemeral port
  bool directory = false;      // serve directory lookups
  std::uint16_t directory_port = 0;
  int channels = 4;      // 1..32
  int alarm_inputs = 4;  // of the capability record
  // The decimal model number of the device information ("38418" = 0x9612).
  std::string model_number = "38418";
  // When set, every text-RPC request is appended to this file as one line:
  // the method, then each segment in hex.
  std::string rpc_log;
  // Every text-RPC reply goes out this many bytes at a time with
  // rpc_trickle_ms between the pieces (0 bytes: whole).
  std::size_t rpc_trickle_bytes = 0;
  int rpc_trickle_ms = 0;
  std::string user = "admin";
  std::string password = "admin";
  std::uint8_t type = 150;
  std::uint8_t sub_type = 2;
  std::int32_t login_result = 9;
  std::int32_t refused_login_result = 0;
  std::int32_t mask = 0x1FF;
  std::int32_t capability = 0x1F;
  // The device takes the password only scrambled (credentials.h) with the
  // program's scrambler settings.
  bool password_scrambled_only = false;
  std::string scramble_key = "qmorad";
  std::uint8_t scramble_offset = 0x80;
  bool pace = true;         // live units leave when due (real time)
  bool log_streams = true;  // keep every live stream byte sent
  // How a download is sent when no stream script is waiting (its rate and
  // gaps: a slow or stalling device or link).
  StreamScript download;
  LiveSourceFactory live_source;
};

// One request as received: the connection it came on and its 500 bytes.
struct LoggedRequest {
  std::uint64_t connection = 0;
  std::uint32_t command = 0;
  std::vector<std::uint8_t> bytes;
};

struct LiveLog {
  std::uint64_t connection = 0;
  int channel = -1;
  std::vector<std::uint8_t> sent;  // everything after the reply
  std::size_t sent_count = 0;      // also counted when not kept
  bool ended = false;
  // Stream time of the last unit sent from the live source (its due time).
  std::chrono::microseconds played{0};
  std::chrono::steady_clock::time_point began{};     // when the request was taken
  std::chrono::steady_clock::time_point ended_at{};  // when the stream was over
};

class DvrSim {
 public:
  explicit DvrSim(DvrSimConfig config = {});
  ~DvrSim();
  DvrSim(const DvrSim&) = delete;
  DvrSim& operator=(const DvrSim&) = delete;

  bool Start();
  void Stop();

  std::uint16_t port() const { return device_listener_.port(); }
  std::uint16_t rpc_port() const { return rpc_listener_.port(); }
  std::uint16_t directory_port() const { return directory_listener_.port(); }

  // The configuration, changeable while running (takes effect for the next
  // request).
  DvrSimConfig config() const;
  void Configure(const std::function<void(DvrSimConfig&)>& change);

  // The next `times` requests of `command` (0: every one from now on) are
  // answered as scripted.
  void ScriptReply(std::uint32_t command, ReplyScript script, int times = 1);
  void ScriptDirectory(ReplyScript script, int times = 1);
  void ScriptStream(StreamScript script, int times = 1);
  void AddDirectoryEntry(const std::string& identifier, DirectoryEntry entry);

  // Logs.
  std::vector<LoggedRequest> Requests() const;
  std::vector<LoggedRequest> Requests(std::uint32_t command) const;
  std::vector<std::uint8_t> ReceivedBytes(std::uint64_t connection) const;
  std::vector<LiveLog> LiveStreams() const;
  int RunningStreams() const;
  // Stream time sent on the channel so far, over all its streams.
  std::chrono::microseconds StreamTimeSent(int channel) const;
  std::size_t RpcConnections() const { return rpc_connections_.load(); }
  // The text-RPC side: configuration records, request log and reply scripts.
  MctpService& mctp() { return mctp_; }
  // Recordings, playback sessions, alarm subscribers, talk and maintenance.
  RecordingStore& recordings() { return recordings_; }
  PlaybackHub& playbacks() { return playbacks_; }
  AlarmHub& alarms() { return alarms_; }
  MaintenanceState& maintenance() { return maintenance_; }
  // Directory lookups as received (command: the request's first word).
  std::vector<LoggedRequest> DirectoryRequests() const;
  // Waits until `done()` holds (checked whenever the logs change) or the
  // time runs out.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

  // ---- for the command handlers ----
  using CommandHandler = void (*)(Session&, const LoggedRequest&);
  void RegisterCommand(std::uint32_t command, CommandHandler handler);
  std::optional<ReplyScript> TakeReplyScript(std::uint32_t command);
  std::optional<StreamScript> TakeStreamScript();
  // The stream script the next TakeStreamScript gives, left in place.
  std::optional<StreamScript> NextStreamScript() const;
  std::optional<DirectoryEntry> FindDirectoryEntry(const std::string& identifier) const;
  std::size_t BeginLive(std::uint64_t connection, int channel);
  void LiveSent(std::size_t live, const std::uint8_t* data, std::size_t n);
  void LivePlayed(std::size_t live, std::chrono::microseconds due);
  void EndLive(std::size_t live);
  bool LiveWordsKnown(std::uint32_t connection, std::uint32_t channel) const;
  bool stopping() const { return stopping_.load(); }
  void Notify() const { changed_.notify_all(); }

 private:
  friend class Session;
  enum class Port { kDevice, kRpc, kDirectory };
  void AcceptLoop();
  void Serve(Port kind, int fd, std::uint64_t id);
  void ServeDevice(Session& session);
  void ServeDirectory(Session& session);
  void ServeRpc(Session& session);
  void LogReceived(std::uint64_t connection, const std::uint8_t* data, std::size_t n);
  void LogRequest(LoggedRequest request);

  struct Scripted {
    std::deque<std::pair<ReplyScript, int>> replies;
  };

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  DvrSimConfig config_;
  SimListener device_listener_;
  SimListener rpc_listener_;
  SimListener directory_listener_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> rpc_connections_{0};
  MctpService mctp_;
  RecordingStore recordings_;
  PlaybackHub playbacks_;
  AlarmHub alarms_;
  MaintenanceState maintenance_;
  std::uint64_t next_connection_ = 0;

  struct Connection {
    std::shared_ptr<SimPeer> peer;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Connection> connections_;  // guarded by lock_

  std::map<std::uint32_t, CommandHandler> handlers_;
  std::map<std::uint32_t, std::deque<std::pair<ReplyScript, int>>> reply_scripts_;
  std::deque<std::pair<ReplyScript, int>> directory_scripts_;
  std::deque<std::pair<StreamScript, int>> stream_scripts_;
  std::map<std::string, DirectoryEntry> directory_;
  std::vector<LoggedRequest> requests_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> received_;
  std::vector<LiveLog> live_;
  std::vector<LoggedRequest> directory_requests_;
};

// The connection a request came on, as the handlers see it.
class Session {
 public:
  Session(DvrSim& sim, SimPeer& peer, std::uint64_t id) : sim_(sim), peer_(peer), id_(id) {}
  DvrSim& sim() { return sim_; }
  SimPeer& peer() { return peer_; }
  std::uint64_t id() const { return id_; }

  // Sends `reply` as the script of `command` says; returns the bytes that
  // were meant to go out (after the script's changes), and ends the session
  // when the script closes or silences the connection.
  std::vector<std::uint8_t> Reply(std::uint32_t command, std::vector<std::uint8_t> reply);
  // Sends the reply under an already taken script (nullopt: plain).
  std::vector<std::uint8_t> ReplyWith(const std::optional<ReplyScript>& script,
                                      std::vector<std::uint8_t> reply);
  // Whether the session goes on reading requests.
  bool open() const { return open_ && !sim_.stopping(); }
  void End() { open_ = false; }

  // Raw bytes that follow a request (a configuration block, talk audio, an
  // upgrade file, keep-alives), logged like requests. ReadSome: the count,
  // 0 when the client closed (or the simulator stops), -1 when nothing came
  // within `wait`. ReadExactly: false when the client closed first.
  long ReadSome(std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds wait);
  bool ReadExactly(std::uint8_t* buffer, std::size_t n);

 private:
  DvrSim& sim_;
  SimPeer& peer_;
  std::uint64_t id_;
  bool open_ = true;
};

}  // namespace dvrsim
