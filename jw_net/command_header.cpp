#include "command_header.h"

#include <algorithm>
#include <cstring>

namespace jwnet {

const unsigned char kMagic[kMagicSize] = {'j', 'w', 'n', 'e', 't', '0', '1', 0};

uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t ReadLe64(const unsigned char* p) {
  return static_cast<uint64_t>(ReadLe32(p)) | static_cast<uint64_t>(ReadLe32(p + 4)) << 32;
}

void WriteLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::size_t BuildRequest(unsigned char* buffer, uint32_t code, std::string_view user,
                         std::string_view password, const void* payload, std::size_t length) {
  std::memset(buffer, 0, kHeaderSize);
  std::memcpy(buffer + kMagicOffset, kMagic, kMagicSize);
  const bool with_payload = payload != nullptr && length >= 1 && length <= kMaxRequestPayload;
  const std::size_t total = kHeaderSize + (with_payload ? length : 0);
  WriteLe32(buffer + kTotalOffset, static_cast<uint32_t>(total));
  WriteLe32(buffer + kCodeOffset, code);
  std::memcpy(buffer + kUserOffset, user.data(), std::min(user.size(), kCredentialSize));
  std::memcpy(buffer + kPasswordOffset, password.data(), std::min(password.size(), kCredentialSize));
  if (with_payload) std::memcpy(buffer + kHeaderSize, payload, length);
  return total;
}

ReplyPrefix ReadReplyPrefix(const unsigned char* first12) {
  ReplyPrefix p;
  p.magic_ok = std::memcmp(first12 + kMagicOffset, kMagic, kMagicSize) == 0;
  p.total = ReadLe32(first12 + kTotalOffset);
  return p;
}

bool ReplyAccepted(const unsigned char* reply, std::size_t received, std::size_t max_total) {
  if (received < kHeaderSize) return false;
  const ReplyPrefix p = ReadReplyPrefix(reply);
  return p.magic_ok && ReadLe32(reply + kResultOffset) == 0 && p.total >= kHeaderSize &&
         p.total <= max_total && p.total <= received;
}

bool ReplyRefused(const unsigned char* reply, std::size_t received, std::size_t max_total) {
  if (received < kHeaderSize) return false;
  const ReplyPrefix p = ReadReplyPrefix(reply);
  return p.magic_ok && ReadLe32(reply + kResultOffset) != 0 && p.total >= kHeaderSize && p.total <= max_total &&
         p.total <= received;
}

}  // namespace jwnet
