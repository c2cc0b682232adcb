// Follows a DVR live stream piece by piece and tells when a whole video
// chunk has gone by: the 24-byte head (identifier "<n><0|1>dcH264", stream
// number n as '0' + 0..16, then the picture length at 8 and the extra head
// length at 12, little-endian) and the bytes the head announces. Only the
// head is kept; the rest is counted, never copied. Audio chunks, padding,
// the stream header and bytes of no chunk are passed over while looking for
// the next head; a head that announces a chunk larger than any real one is
// no head, and the search goes on behind its first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorevi {

class FrameChunkWatch {
 public:
  static constexpr std::size_t kHeadSize = 24;
  // The largest video chunk a stream carries, head included.
  static constexpr std::uint64_t kMaxChunkSize = 512000;

  // Takes the next piece of the stream; returns how many video chunks ended
  // in it.
  std::size_t Take(const std::uint8_t* bytes, std::size_t n);

 private:
  // Drops leading held bytes until they can begin an identifier.
  void KeepPossibleStart();

  std::uint8_t head_[kHeadSize] = {};
  std::size_t held_ = 0;            // head bytes gathered
  std::uint64_t body_left_ = 0;     // bytes of the current chunk still to come
};

}  // namespace vorevi
