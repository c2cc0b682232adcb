// RecordImage: a device record as the byte image it travels as, with
// little-endian accessors at the record's offsets. A page declares one type
// per record (its size checked with static_assert) and keeps one image per
// channel where the record is per channel; the images of an array lie back
// to back, so a batch call can carry several.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/le_bytes.h"

namespace palomer::config {

template <unsigned N>
struct RecordImage {
  static constexpr unsigned kSize = N;
  std::array<std::uint8_t, N> bytes{};

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  void Clear() { bytes.fill(0); }
  std::uint8_t Byte(std::size_t at) const { return at < N ? bytes[at] : 0; }
  void SetByte(std::size_t at, std::uint8_t v) {
    if (at < N) bytes[at] = v;
  }
  std::uint32_t U32(std::size_t at) const { return at + 4 <= N ? palomer::le::Get32(bytes.data() + at) : 0; }
  std::int32_t S32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  void SetU32(std::size_t at, std::uint32_t v) {
    if (at + 4 <= N) palomer::le::Put32(bytes.data() + at, v);
  }
  void SetS32(std::size_t at, std::int32_t v) { SetU32(at, static_cast<std::uint32_t>(v)); }
  std::uint8_t* Field(std::size_t at) { return at < N ? bytes.data() + at : nullptr; }
  const std::uint8_t* Field(std::size_t at) const { return at < N ? bytes.data() + at : nullptr; }
};

// One record per channel a camera-protocol device can have.
template <class Record>
using ChannelImages = std::array<Record, 16>;

}  // namespace palomer::config
