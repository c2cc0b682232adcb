// The 88-byte header of the camera command protocol: how a request is laid
// out in front of its payload and what a reply must show to be accepted.
// All integers are little-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jwnet {

inline constexpr std::size_t kHeaderSize = 88;
inline constexpr std::size_t kCommandBufferSize = 4096;
// A request carries its payload only when it has 1..this many bytes.
inline constexpr std::size_t kMaxRequestPayload = kCommandBufferSize - kHeaderSize;
// The largest total length a reply may announce (the file search allows more).
inline constexpr std::size_t kMaxReplyTotal = kCommandBufferSize - 1;
inline constexpr std::size_t kMaxReplyPayload = kMaxReplyTotal - kHeaderSize;

// Field offsets.
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::size_t kTotalOffset = 8;
inline constexpr std::size_t kCodeOffset = 12;
inline constexpr std::size_t kZeroOffset = 16;
inline constexpr std::size_t kResultOffset = 20;
inline constexpr std::size_t kUserOffset = 24;
inline constexpr std::size_t kPasswordOffset = 56;
inline constexpr std::size_t kCredentialSize = 32;
static_assert(kPasswordOffset + kCredentialSize == kHeaderSize);
static_assert(kMaxRequestPayload == 4008);

// "jwnet01" and a zero byte.
extern const unsigned char kMagic[kMagicSize];

uint32_t ReadLe32(const unsigned char* p);
uint64_t ReadLe64(const unsigned char* p);
void WriteLe32(unsigned char* p, uint32_t v);

// Writes header and payload into `buffer` (kCommandBufferSize bytes) and
// returns the total length. The user and password fields take at most 32
// bytes each, with no terminator when they are that long. A payload of
// more than kMaxRequestPayload bytes is left out (total length 88).
std::size_t BuildRequest(unsigned char* buffer, uint32_t code, std::string_view user,
                         std::string_view password, const void* payload, std::size_t length);

// What the first 12 bytes of a reply say.
struct ReplyPrefix {
  bool magic_ok = false;
  uint32_t total = 0;
};
ReplyPrefix ReadReplyPrefix(const unsigned char* first12);

// A whole reply is accepted when its magic matches, its result is 0 and its
// total length lies in 88..max_total and within `received`.
bool ReplyAccepted(const unsigned char* reply, std::size_t received, std::size_t max_total = kMaxReplyTotal);
// A whole reply that checks out as ReplyAccepted asks, but whose result is
// nonzero: the device read the request and refused it.
bool ReplyRefused(const unsigned char* reply, std::size_t received, std::size_t max_total = kMaxReplyTotal);

}  // namespace jwnet
