// A camera or NVR as the camera library meets it, on one TCP port of
// 127.0.0.1: the 88-byte command protocol and HTTP, told apart by their
// first bytes. It keeps configuration records and user accounts, answers
// PTZ, Wi-Fi scan and log commands, holds recordings (calendar, search,
// playback, clip download), takes snapshots and accepts talk sessions
// ("call_invite", "call_ack", then interleaved RTP audio).
//
// Tests script it per command code (result, payload, delays, splits, early
// close, stalls, refusals, lying totals) and read back every byte it got.
// Camera-side choices the client leaves open are written where they are
// made (record_store.h, recording_store.h, talk_endpoint.h, and below):
// - Every command must carry the name and password of an account; others
//   get result 2 (refused). Unknown codes get result 1.
// - After a reply the camera waits for the client to close, at most 10 s;
//   after bulk data (playback, download, snapshot) it closes itself.
// - The snapshot reply is {picture size, word 1, word 2}, then the picture.
// - The Wi-Fi scan reply is the count, then 40-byte records
//   (SSID[32], signal, security); the log reply is the log text.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_frame.h"
#include "live_endpoint.h"
#include "record_store.h"
#include "recording_store.h"
#include "talk_endpoint.h"

namespace ipcsim {

inline constexpr uint32_t kResultUnknown = 1;
inline constexpr uint32_t kResultRefused = 2;

// How the camera departs from its normal answer to a command.
struct Script {
  int times = -1;       // how many commands it applies to; -1 all
  // Only commands of this channel (the number of a per-channel record, in
  // a get or a set).
  std::optional<int> channel;
  // Only the n-th command of the code from now on (counting those of the
  // script's channel when it has one), once; 0: every one.
  int nth = 0;
  int counted = 0;  // the simulator's count
  bool refuse = false;  // close the connection as soon as the request arrived
  std::optional<uint32_t> result;
  std::optional<std::vector<uint8_t>> payload;    // replaces the reply payload
  std::optional<uint32_t> total;                  // written as the reply's total length
  std::optional<std::vector<uint8_t>> raw_reply;  // sent instead of the reply
  int delay_ms = 0;                               // before the reply
  std::vector<std::size_t> splits;                // reply offsets to pause at
  int split_delay_ms = 0;
  int trickle_ms = 0;  // >0: the reply goes out a byte at a time, this pause after each
  std::optional<std::size_t> close_after;  // reply bytes sent before closing
  std::optional<std::size_t> stall_after;  // reply bytes sent before going silent
  // The bulk data after a playback, download or snapshot reply.
  std::optional<std::vector<uint8_t>> data;     // replaces the data
  std::optional<uint64_t> announced_total;      // the size announced in the reply
  std::size_t data_chunk = 0;                   // send data in chunks of this size...
  int data_chunk_delay_ms = 0;                  // ...with this pause between them
  std::optional<std::size_t> data_close_after;  // data bytes sent before closing
};

// One command as it arrived.
struct CommandLog {
  Request request;
  uint32_t answered_result = 0;
};

struct ConnectionLog {
  bool http = false;
  std::vector<uint8_t> received;  // every byte, in order
  bool closed = false;
};

struct SnapshotPicture {
  std::vector<uint8_t> bytes;
  uint32_t word1 = 0;
  uint32_t word2 = 0;
};

struct Options {
  bool nvr = false;
  int channels = 1;
  std::string admin_user = "admin";
  std::string admin_password = "admin";
};

class IpcSim {
 public:
  explicit IpcSim(Options options = {});
  ~IpcSim();
  IpcSim(const IpcSim&) = delete;
  IpcSim& operator=(const IpcSim&) = delete;

  // Listens on 127.0.0.1:port (0: an ephemeral port). False on failure.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // ---- scripting
  // Replaces the scripts of a code with this one.
  void SetScript(uint32_t code, Script script);
  // Adds a script beside the code's others (the first that applies wins).
  void AddScript(uint32_t code, Script script);
  void ClearScripts();
  void SetTalk(TalkBehaviour talk);
  // The HTTP live side (live_endpoint.h): its behaviour and its log.
  LiveEndpoint& live() { return live_; }

  // Appends a line per command to `path` (command_log_file.h); false when
  // it cannot be opened.
  bool SetLogFile(const std::string& path);

  // ---- contents
  void SetAccount(int index, const Account& account);
  // A record of a channel and stream kind (records kept once: channel 0).
  std::optional<std::vector<uint8_t>> Record(uint32_t get_code, int channel = 0, uint32_t kind = 0) const;
  // Replaces the record of the channel (and kind) its own bytes name.
  void PutRecord(uint32_t get_code, std::vector<uint8_t> record);
  std::vector<uint8_t> UserRecord(int index) const;
  void AddRecording(RecordedFile file);
  void SetSnapshot(SnapshotPicture picture);
  void SetWifiScan(std::vector<uint8_t> reply_payload);
  void SetLog(std::vector<uint8_t> log);
  void SetStreamNumber(uint32_t number);

  // What the camera does with one command, wherever it came from: the
  // script that applied, the reply bytes and any bulk data behind it. The
  // command is logged. With script.refuse nothing is to be answered.
  struct Prepared {
    Script script;
    std::vector<uint8_t> reply;
    uint32_t result = 0;
    std::optional<std::vector<uint8_t>> data;
    uint64_t announced_total = 0;
  };
  Prepared Prepare(const Request& request);
  // The password of an account, nothing when there is none by that name.
  std::optional<std::string> AccountPassword(const std::string& name) const;

  // ---- what arrived
  std::vector<CommandLog> Commands() const;
  std::vector<ConnectionLog> Connections() const;
  std::vector<TalkLog> TalkSessions() const;
  std::size_t OpenConnections() const;
  // How many reply bytes of commands the connections have taken so far
  // (a trickled reply counts up as it goes).
  std::size_t ReplyBytesSent() const { return reply_bytes_sent_.load(); }
  // Waits until `ready` holds (checked after every change), at most `timeout`.
  bool WaitUntil(const std::function<bool(const IpcSim&)>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::size_t log_index = 0;
  };
  // What the camera sends back for one command.
  struct Answer {
    uint32_t result = 0;
    std::vector<uint8_t> payload;
    std::optional<std::vector<uint8_t>> data;  // bulk data behind the reply
  };

  void AcceptLoop();
  void Serve(Connection* c);
  void ServeCommand(Connection* c);
  void ServeHttp(Connection* c);
  Answer Answer_(const Request& r);
  Answer AnswerData(const Request& r);
  std::optional<Script> TakeScript(const Request& request);
  // The channel a command names (-1 for a record kept once).
  static int ChannelOfRequest(const Request& request);
  void SendReply(Connection* c, const std::vector<uint8_t>& reply, const Script& s);
  void SendData(Connection* c, const std::vector<uint8_t>& data, const Script& s);
  void LogBytes(Connection* c, const uint8_t* data, std::size_t n);
  bool Stopping() const { return stopping_.load(); }
  // Sleeps up to ms, waking early when the simulator stops.
  void Pause(int ms) const;

  Options options_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> reply_bytes_sent_{0};
  std::thread accept_thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::map<uint32_t, std::vector<Script>> scripts_;
  RecordStore records_;
  RecordingStore recordings_;
  SnapshotPicture snapshot_;
  std::vector<uint8_t> wifi_;
  std::vector<uint8_t> log_;
  uint32_t stream_number_ = 11;
  TalkBehaviour talk_;
  LiveEndpoint live_;
  std::vector<CommandLog> commands_;
  std::FILE* log_file_ = nullptr;
  std::vector<ConnectionLog> connection_logs_;
  std::vector<TalkLog> talk_sessions_;
};

}  // namespace ipcsim
