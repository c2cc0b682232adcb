/*
 * Reads and writes the little-endian words and fixed-width text of the frames; a request's lengths
 * are checked before its fields are copied, and a reply's length follows from its payload.
 */
#include "device_frame.h"

#include <cstring>

namespace ipcsim {
namespace {

const uint8_t kMagic[8] = {'j', 'w', 'n', 'e', 't', '0', '1', 0};

// A field filled to its last byte has no terminator, so the width bounds the scan.
std::string FieldText(const uint8_t* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Grows `out` with zeros as needed: `at` 4 in an empty vector gives 8 bytes.
void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) { PutU32(out, out.size(), v); }

bool IsCommandMagic(const uint8_t* first8) { return std::memcmp(first8, kMagic, sizeof kMagic) == 0; }

std::optional<Request> ParseRequest(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kFrameHeader || !IsCommandMagic(bytes.data())) return std::nullopt;
  Request r;
  r.total = GetU32(bytes.data() + 8);
  // A total below 88 would make the payload range run backwards, one beyond the buffer would
  // overrun it; surplus bytes after the total are ignored.
  if (r.total < kFrameHeader || r.total > bytes.size()) return std::nullopt;
  r.code = GetU32(bytes.data() + 12);
  r.word16 = GetU32(bytes.data() + 16);
  r.result = GetU32(bytes.data() + 20);
  r.user = FieldText(bytes.data() + 24, 32);
  r.password = FieldText(bytes.data() + 56, 32);
  r.payload.assign(bytes.begin() + kFrameHeader, bytes.begin() + r.total);
  r.raw.assign(bytes.begin(), bytes.begin() + r.total);
  return r;
}

// The word at 16 and both text fields stay zero.
std::vector<uint8_t> BuildReply(uint32_t code, uint32_t result, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(kFrameHeader, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutU32(out, 8, static_cast<uint32_t>(kFrameHeader + payload.size()));
  PutU32(out, 12, code);
  PutU32(out, 20, result);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace ipcsim
