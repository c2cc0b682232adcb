// The binary request of the device protocol: a 20-byte header (version,
// command, sequence word, reserved, declared total length) and the body,
// sent as one packet of exactly 500 bytes.
//
//   offset 0  version 1            big-endian
//   offset 4  command number       big-endian
//   offset 8  sequence word        little-endian counter (or a big-endian
//                                  identifier for the playback commands)
//   offset 12 reserved, 0
//   offset 16 20 + declared body length, big-endian
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorevi {

inline constexpr std::size_t kRequestHeaderSize = 20;
inline constexpr std::size_t kRequestPacketSize = 500;
inline constexpr std::size_t kMaxRequestBody = kRequestPacketSize - kRequestHeaderSize;
static_assert(kMaxRequestBody == 480);

// The counter of the sequence word: 0, 1, ..., 10000, 0, 1, ... shared by
// every thread of the process; each call takes the next value.
std::uint32_t NextSequenceWord();

// Writes the header for `command` declaring `declared_body` body bytes, with
// the next sequence word.
void BuildRequestHeader(std::uint8_t* out, std::uint32_t command, std::uint32_t declared_body);

// The same with a big-endian identifier in place of the sequence word: `*id`
// when non-zero, otherwise the current time in seconds modulo 100000, which
// is handed back in `*id`.
void BuildRequestHeaderWithId(std::uint8_t* out, std::uint32_t command,
                              std::uint32_t declared_body, std::uint32_t* id);

// One 500-byte request packet; cleared when it goes out of scope, since
// bodies can hold credentials.
class RequestPacket {
 public:
  // Header for `command` declaring `declared_body` bytes, then `body`
  // (at most 480 bytes), then zeros.
  RequestPacket(std::uint32_t command, std::uint32_t declared_body,
                std::span<const std::uint8_t> body);
  // The same with an identifier in place of the sequence word (see
  // BuildRequestHeaderWithId).
  RequestPacket(std::uint32_t command, std::uint32_t declared_body,
                std::span<const std::uint8_t> body, std::uint32_t* id);
  ~RequestPacket();
  RequestPacket(const RequestPacket&) = delete;
  RequestPacket& operator=(const RequestPacket&) = delete;

  std::uint8_t* data() { return bytes_.data(); }
  static constexpr std::size_t size() { return kRequestPacketSize; }
  // Clears the whole packet (before a reply is read into it).
  void Clear();

 private:
  std::array<std::uint8_t, kRequestPacketSize> bytes_{};
};

}  // namespace vorevi
