// Byte fields as the device writes and reads them.
#pragma once

#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dvrsim {

inline std::uint32_t ReadBe(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint32_t ReadLe(const std::uint8_t* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
inline void WriteLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A reply head (size, error) followed by `words` little-endian words.
inline std::vector<std::uint8_t> ReplyHead(std::uint32_t error,
                                           std::initializer_list<std::uint32_t> words = {}) {
  std::vector<std::uint8_t> out(8 + 4 * words.size());
  WriteLe(out, 0, static_cast<std::uint32_t>(out.size()));
  WriteLe(out, 4, error);
  std::size_t at = 8;
  for (std::uint32_t w : words) {
    WriteLe(out, at, w);
    at += 4;
  }
  return out;
}

// A zero-padded text field of `width` bytes.
inline std::string TextField(const std::uint8_t* p, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(p),
                     ::strnlen(reinterpret_cast<const char*>(p), width));
}

// Request layout: version, command, sequence, reserved, total length (20
// bytes), then the body; always 500 bytes on the wire.
inline constexpr std::size_t kRequestSize = 500;
inline constexpr std::size_t kBodyOffset = 20;

}  // namespace dvrsim
