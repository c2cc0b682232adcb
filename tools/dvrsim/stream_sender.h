// Sends the bytes of a data stream (live stream, download, playback, talk
// audio) as a stream script says: in random or given pieces, with pauses,
// up to an end after which the stream stops.
#pragma once

#include <cstddef>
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

  Session& session_;
  const StreamScript& script_;
  std::function<void(const std::uint8_t*, std::size_t)> on_sent_;
  std::mt19937 random_;
  std::size_t sent_ = 0;
  bool reached_end_ = false;
};

// Waits until the client closes the connection or the simulator stops.
void WaitForClientClose(Session& session);

}  // namespace dvrsim
