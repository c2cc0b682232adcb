// Little-endian fields of stored records and of the recording files, read
// and written at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace palomer::le {

inline void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutS32(unsigned char* p, std::int32_t v) { Put32(p, static_cast<std::uint32_t>(v)); }
inline std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t GetS32(const unsigned char* p) { return static_cast<std::int32_t>(Get32(p)); }
// A four-character code ("RIFF", "00dc"), its characters in order.
inline void PutTag(unsigned char* p, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(tag[i]);
}

// Copies a fixed text field of `N` bytes as stored (bytes after the first
// zero included); the last byte is forced to zero so the field always ends.
template <std::size_t N>
void GetText(const unsigned char* p, char (&field)[N]) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';
}
template <std::size_t N>
void PutText(unsigned char* p, const char (&field)[N]) {
  std::memcpy(p, field, N);
  p[N - 1] = 0;
}

// The text of a fixed field up to its first zero.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
// Sets a fixed field to `text`, cut to N - 1 bytes without splitting a
// UTF-8 character, the rest zero.
void SetText(char* field, std::size_t n, const std::string& text);
template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  SetText(field, N, text);
}

}  // namespace palomer::le
