// Playback by time on a simulated DVR: each session opened by command 29
// streams the recordings of its channel and time span (the first file's
// 512-byte header, then the chunks of the span) in real time, obeys the
// control requests (command 30) sent with its identifier, and logs what the
// client sends on the playback connection (the keep-alives while paused).
//
// Open reply: the reply head and the session identifier (12 bytes); error
// 2 when no recording meets the span. Control actions: 4 pause or resume
// (a toggle), 5 faster (rate 2^speed), 7 slower (rate 2^-speed), 8 normal
// speed, 6 nothing; unknown identifiers get error 1. At the end of the
// span the connection is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "recording_store.h"

namespace dvrsim {

class Session;

struct PlaybackView {
  std::uint32_t id = 0;
  int channel = 0;
  bool paused = false;
  double rate = 1.0;
  std::vector<std::uint8_t> from_client;  // bytes after the open request
  std::size_t sent = 0;                   // stream bytes sent
  bool ended = false;
};

class PlaybackHub {
 public:
  std::vector<PlaybackView> Sessions() const;
  int Running() const;

  // For the command handlers. Open registers the session before its open
  // reply goes out, so that a control request sent as soon as the client has
  // the reply finds it; Serve streams it; Close ends one that is not served.
  void Open(std::uint32_t id, int channel);
  void Serve(Session& session, std::uint32_t id,
             std::vector<std::shared_ptr<const Recording>> recordings, ClockOfDay from,
             ClockOfDay to);
  void Close(std::uint32_t id);
  // Applies a control action; false for an unknown identifier.
  bool Control(std::uint32_t id, std::uint32_t action, std::uint32_t speed);

 private:
  void Update(std::uint32_t id, const std::function<void(PlaybackView&)>& change);
  PlaybackView Get(std::uint32_t id) const;

  mutable std::mutex lock_;
  std::map<std::uint32_t, PlaybackView> sessions_;
};

}  // namespace dvrsim
