// Follows a DVR live stream piece by piece and tells when a whole video
// chunk has gone by. Each chunk is passed over by its own length: a video
// chunk by its 24-byte head (identifier "<n><0|1>dcH264", stream number n
// as '0' + 0..16, then the picture length at 8 and the extra head length at
// 12, little-endian) and the bytes the head announces; an audio chunk by its
// 8-byte head ("<n><1|3|5>wb", then the block size at 4 and the total at 6)
// and its total. Only a head that a piece's end cuts is kept; the rest is
// counted, never copied. Padding, the stream header and bytes of no chunk
// are passed over one at a time until a head reads; a video head that
// announces a chunk larger than any real one is no head, and the search
// goes on behind its first byte.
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
  // Follows data[at, size) until a position at or past `until`, which it
  // returns, adding the video chunks that end to *ended. A chunk that runs
  // past `size` leaves its rest in chunk_left_; a head that `size` cuts is
  // kept in head_, and the walk returns `size`.
  std::size_t Walk(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t until,
                   std::size_t* ended);

  std::uint8_t head_[kHeadSize] = {};
  std::size_t held_ = 0;          // bytes of a cut head kept in head_
  std::uint64_t chunk_left_ = 0;  // bytes of the current chunk still to come
  bool in_video_ = false;         // the current chunk is a video chunk
};

}  // namespace vorevi
