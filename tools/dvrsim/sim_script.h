// How a test scripts the simulator: what a reply looks like and how it is
// sent (delay, pieces, early close, silence, wrong bytes), and what the next
// data stream sends (a live stream, a download, a playback or the talk audio
// to the client, whichever starts next).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "reply_gate.h"

namespace dvrsim {

struct ReplyScript {
  // Sent in place of the reply the simulator would make.
  std::optional<std::vector<std::uint8_t>> bytes;
  // Wrong bytes: (offset, value) pairs written over the reply.
  std::vector<std::pair<std::size_t, std::uint8_t>> overwrite;
  // Wait before the first byte.
  std::chrono::milliseconds delay{0};
  // The reply is sent in pieces cut at these offsets, with a pause between.
  std::vector<std::size_t> split_at;
  std::chrono::milliseconds split_pause{30};
  // Only this many bytes are sent, then the connection is closed.
  std::optional<std::size_t> close_after;
  // Only this many bytes are sent, then nothing more; the connection stays
  // open until the client closes it (a device that stalls part-way).
  std::optional<std::size_t> stall_after;
  // Nothing is sent; the connection stays open until the client closes it.
  bool silent = false;
  // The reply waits here until the test opens the gate (or the client closes).
  std::shared_ptr<ReplyGate> hold;
};

// Shorthands for the common scripts.
inline ReplyScript ReplaceWith(std::vector<std::uint8_t> bytes) {
  ReplyScript s;
  s.bytes = std::move(bytes);
  return s;
}
inline ReplyScript Overwrite(std::size_t at, std::uint8_t value) {
  ReplyScript s;
  s.overwrite = {{at, value}};
  return s;
}
inline ReplyScript SplitAt(std::vector<std::size_t> at) {
  ReplyScript s;
  s.split_at = std::move(at);
  return s;
}
inline ReplyScript CloseAfter(std::size_t n) {
  ReplyScript s;
  s.close_after = n;
  return s;
}
inline ReplyScript Silent() {
  ReplyScript s;
  s.silent = true;
  return s;
}
inline ReplyScript HeldBy(std::shared_ptr<ReplyGate> gate) {
  ReplyScript s;
  s.hold = std::move(gate);
  return s;
}
inline ReplyScript Delayed(std::chrono::milliseconds delay) {
  ReplyScript s;
  s.delay = delay;
  return s;
}

enum class StreamEnd {
  kKeepGoing,  // the stream source goes on (looping)
  kSilent,     // stop sending, keep the connection open
  kClose,      // close the connection
};

struct StreamScript {
  // Sent after the reply in place of the generated stream.
  std::optional<std::vector<std::uint8_t>> bytes;
  // After this many stream bytes (or at the end of `bytes`), `end` applies.
  std::optional<std::size_t> end_after;
  StreamEnd end = StreamEnd::kKeepGoing;
  // Stream bytes are sent in pieces of random size 1..max_piece (0: each
  // unit whole), drawn from `seed`, with `piece_pause` between pieces.
  std::size_t max_piece = 0;
  std::uint32_t seed = 1;
  std::chrono::microseconds piece_pause{0};
  // Stream bytes are also cut at these offsets (from the first stream
  // byte), with `piece_pause` between the pieces.
  std::vector<std::size_t> split_at;
  // Stream bytes go out at this mean rate (bytes a second; 0: as fast as
  // the connection takes them), in pieces of a twentieth of a second's.
  std::size_t bytes_per_second = 0;
  // After every `gap_every` stream bytes nothing is sent for `gap` (a
  // device or a link that stalls now and then); 0: no gaps.
  std::size_t gap_every = 0;
  std::chrono::milliseconds gap{0};
  // A download's reply gives the file's size; false: 0 (a device that
  // announces none).
  bool announce_size = true;
  // Live streams: endless random bytes drawn from `seed` in place of the
  // channel's stream (a device or a link that sends noise), until the
  // client leaves or `end_after`.
  bool noise = false;
};

}  // namespace dvrsim
