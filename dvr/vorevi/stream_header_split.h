// Splits the start of a played-back stream into its 512-byte stream header
// and the stream data behind it, whatever pieces the bytes arrive in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorevi {

class StreamHeaderSplit {
 public:
  static constexpr std::size_t kHeaderSize = 512;

  void Reset() {
    count_ = 0;
    delivered_ = false;
  }
  // Takes one received piece; returns how many of its first bytes went to
  // the header (the rest is stream data).
  std::size_t Take(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t used = std::min(kHeaderSize - count_, n);
    std::memcpy(header_ + count_, bytes, used);
    count_ += used;
    return used;
  }
  // True once: the header is complete and has not been handed out yet.
  bool HeaderDue() {
    if (count_ < kHeaderSize || delivered_) return false;
    delivered_ = true;
    return true;
  }
  bool delivered() const { return delivered_; }
  const std::uint8_t* header() const { return header_; }

 private:
  std::uint8_t header_[kHeaderSize] = {};
  std::size_t count_ = 0;
  bool delivered_ = false;
};

}  // namespace vorevi
