#include "vorevi/frame_chunk_watch.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "vorevi/byte_order.h"

namespace vorevi {
namespace {

constexpr std::size_t kAudioHeadSize = 8;
constexpr std::size_t kPictureLength = 8;
constexpr std::size_t kExtraLength = 12;
constexpr std::size_t kAudioTotal = 6;
constexpr std::uint8_t kFirstStream = '0';
constexpr std::uint8_t kLastStream = '0' + 16;

enum class Found { kNothing, kCut, kVideo, kAudio };

struct Head {
  Found found = Found::kNothing;
  std::uint64_t size = 0;  // the whole chunk's, head included
};

std::uint16_t GetLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Whether those of p[from, from + text's size) that `avail` holds are `text`.
bool Agrees(const std::uint8_t* p, std::size_t avail, std::size_t from, std::string_view text) {
  const std::size_t end = std::min(avail, from + text.size());
  for (std::size_t k = from; k < end; ++k)
    if (p[k] != static_cast<std::uint8_t>(text[k - from])) return false;
  return true;
}

// What the `avail` (at least 1) bytes at p begin with: a chunk's head, the
// start of one that they hold only in part, or no head. An audio chunk's
// total is 16 bits wide, so it never reaches a size no chunk has.
Head ReadHead(const std::uint8_t* p, std::size_t avail) {
  if (p[0] < kFirstStream || p[0] > kLastStream) return {};
  if (avail < 2) return {Found::kCut};
  const std::uint8_t kind = p[1];
  if ((kind == '0' || kind == '1') && Agrees(p, avail, 2, "dcH264")) {
    if (avail < FrameChunkWatch::kHeadSize) return {Found::kCut};
    const std::uint64_t size =
        FrameChunkWatch::kHeadSize + std::uint64_t{GetLe32(p + kPictureLength)} + GetLe16(p + kExtraLength);
    if (size > FrameChunkWatch::kMaxChunkSize) return {};
    return {Found::kVideo, size};
  }
  if ((kind == '1' || kind == '3' || kind == '5') && Agrees(p, avail, 2, "wb")) {
    if (avail < kAudioHeadSize) return {Found::kCut};
    return {Found::kAudio, kAudioHeadSize + GetLe16(p + kAudioTotal)};
  }
  return {};
}

}  // namespace

std::size_t FrameChunkWatch::Walk(const std::uint8_t* data, std::size_t size, std::size_t at,
                                  std::size_t until, std::size_t* ended) {
  while (at < until) {
    if (chunk_left_ > 0) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, size - at));
      chunk_left_ -= step;
      at += step;
      if (chunk_left_ == 0 && in_video_) ++*ended;
      continue;
    }
    const Head head = ReadHead(data + at, size - at);
    switch (head.found) {
      case Found::kNothing:
        ++at;
        break;
      case Found::kCut:
        held_ = size - at;
        std::memcpy(head_, data + at, held_);
        return size;
      case Found::kVideo:
      case Found::kAudio:
        // The head's own bytes are the chunk's first.
        chunk_left_ = head.size;
        in_video_ = head.found == Found::kVideo;
        break;
    }
  }
  return at;
}

std::size_t FrameChunkWatch::Take(const std::uint8_t* bytes, std::size_t n) {
  std::size_t ended = 0;
  if (n == 0) return ended;
  std::size_t at = 0;
  if (held_ > 0) {
    // The head the last piece's end cut, walked together with this piece's
    // start until the walk leaves the kept bytes: a head that begins in them
    // lies whole within the joined bytes, unless the piece is shorter.
    const std::size_t kept = held_;
    const std::size_t added = std::min(n, kHeadSize);
    std::uint8_t joined[2 * kHeadSize];
    std::memcpy(joined, head_, kept);
    std::memcpy(joined + kept, bytes, added);
    held_ = 0;
    at = Walk(joined, kept + added, 0, kept, &ended) - kept;
    if (held_ > 0) return ended;  // cut again: the whole piece is kept
  }
  Walk(bytes, n, at, n, &ended);
  return ended;
}

}  // namespace vorevi
