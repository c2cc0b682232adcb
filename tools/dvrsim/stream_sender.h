// Sends the bytes of a data stream (live stream, download, playback, talk
// audio) as a stream script says: in random or given pieces, with pauses,
// at a given rate or with gaps, up to an end after which the stream stops.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>

#include "sim_script.h"

namespace dvrsim {

class Session;

class StreamSender {
 public:
  // `on_sent` (may be empty) sees every piece that went out.
  StreamSender(Session& session, const StreamScript& script,
               std::function<void(const std::uint8_t*, std::size_t)> on_sent = {});

  // False once the stream has to end (client gone, simulator stopping, or
  // the script's end reached).
  bool Send(const std::uint8_t* data, std::size_t n);
  bool reached_end() const { return reached_end_; }
  std::size_t sent() const { return sent_; }

 private:
  bool SendPieces(const std::uint8_t* data, std::size_t n);
  std::size_t NextPiece(std::size_t n);
  // Waits until `until`; false when the simulator stops meanwhile.
  bool WaitUntil(std::chrono::steady_clock::time_point until);

  Session& session_;
  const StreamScript& script_;
  std::function<void(const std::uint8_t*, std::size_t)> on_sent_;
  std::mt19937 random_;
  std::size_t sent_ = 0;
  bool reached_end_ = false;
  // When the bytes sent so far are due at the script's rate.
  std::chrono::steady_clock::time_point due_;
  // The byte count at which the last gap was made.
  std::size_t gapped_at_ = 0;
};

// Waits until the client closes the connection or the simulator stops.
void WaitForClientClose(Session& session);

}  // namespace dvrsim
