#include "vorevi/frame_chunk_watch.h"

#include <algorithm>
#include <cstring>

#include "vorevi/byte_order.h"

namespace vorevi {
namespace {

constexpr std::size_t kIdentifierSize = 8;  // identifier and codec
constexpr std::size_t kPictureLength = 8;
constexpr std::size_t kExtraLength = 12;

// Whether `b` may stand at `at` (0..7) of a video chunk's identifier.
bool FitsIdentifier(std::size_t at, std::uint8_t b) {
  static constexpr char kTail[] = "dcH264";
  switch (at) {
    case 0: return b >= 0x30 && b <= 0x40;
    case 1: return b == '0' || b == '1';
    default: return b == static_cast<std::uint8_t>(kTail[at - 2]);
  }
}

}  // namespace

void FrameChunkWatch::KeepPossibleStart() {
  for (;;) {
    std::size_t at = 0;
    const std::size_t checked = std::min(held_, kIdentifierSize);
    while (at < checked && FitsIdentifier(at, head_[at])) ++at;
    if (at == checked) return;
    std::memmove(head_, head_ + 1, held_ - 1);
    --held_;
  }
}

std::size_t FrameChunkWatch::Take(const std::uint8_t* bytes, std::size_t n) {
  std::size_t ended = 0;
  std::size_t i = 0;
  while (i < n) {
    if (body_left_ > 0) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, n - i));
      body_left_ -= step;
      i += step;
      if (body_left_ == 0) ++ended;
      continue;
    }
    head_[held_++] = bytes[i++];
    if (held_ <= kIdentifierSize) {
      KeepPossibleStart();
      continue;
    }
    if (held_ < kHeadSize) continue;
    const std::uint64_t body =
        std::uint64_t{GetLe32(head_ + kPictureLength)} + (head_[kExtraLength] | head_[kExtraLength + 1] << 8);
    if (kHeadSize + body > kMaxChunkSize) {
      // No real chunk is that large: look for a head behind its first byte.
      std::memmove(head_, head_ + 1, held_ - 1);
      --held_;
      KeepPossibleStart();
      continue;
    }
    held_ = 0;
    if (body == 0)
      ++ended;
    else
      body_left_ = body;
  }
  return ended;
}

}  // namespace vorevi
