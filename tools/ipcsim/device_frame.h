// The command frames as the camera sees them: a request's 88-byte header
// (magic "jwnet01", total length, code, result, user, password) and its
// payload, and the replies the camera writes in the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ipcsim {

inline constexpr std::size_t kFrameHeader = 88;

uint32_t GetU32(const uint8_t* p);
void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v);
void AppendU32(std::vector<uint8_t>& out, uint32_t v);

struct Request {
  uint32_t total = 0;
  uint32_t code = 0;
  uint32_t word16 = 0;
  uint32_t result = 0;
  std::string user;      // up to the first zero byte of its 32-byte field
  std::string password;  // the same
  std::vector<uint8_t> payload;
  std::vector<uint8_t> raw;  // the request as received
};

// True when `first8` is the command magic.
bool IsCommandMagic(const uint8_t* first8);
// Parses a whole request (header and payload as announced); nothing when
// the bytes are not one.
std::optional<Request> ParseRequest(const std::vector<uint8_t>& bytes);

// A reply: header with the code, the result and the total length, then the payload.
std::vector<uint8_t> BuildReply(uint32_t code, uint32_t result, const std::vector<uint8_t>& payload);

}  // namespace ipcsim
