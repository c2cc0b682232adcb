// Stream chunks: the 4-byte identifiers, the 24-byte video head and 8-byte
// audio head, and the search for the next chunk in an unaligned byte range.
// Every size read from a head is untrusted; callers check it against the
// limits below and against the bytes they hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viruzudo {

// Kinds, also used as search mask bits.
inline constexpr int kKeyVideoChunk = 1;
inline constexpr int kInterVideoChunk = 2;
inline constexpr int kAudioChunk = 4;
inline constexpr int kAnyChunk = kKeyVideoChunk | kInterVideoChunk | kAudioChunk;

inline constexpr std::size_t kVideoHeadSize = 24;
inline constexpr std::size_t kAudioHeadSize = 8;
inline constexpr std::size_t kCandidateSize = 8;  // bytes a candidate is recognised by
// Largest chunks taken from a stream; bigger ones are false candidates.
inline constexpr int64_t kMaxVideoChunkSize = 512000;
inline constexpr int64_t kMaxAudioChunkSize = 102400;

// An identifier as the 32-bit little-endian word the frame queue keeps.
constexpr uint32_t IdentifierWord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t{b0} | (uint32_t{b1} << 8) | (uint32_t{b2} << 16) | (uint32_t{b3} << 24);
}
constexpr uint32_t IdentifierWord(const char (&id)[5]) {
  return IdentifierWord(static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1]), static_cast<uint8_t>(id[2]),
                        static_cast<uint8_t>(id[3]));
}
uint32_t IdentifierWordAt(const uint8_t* p);

uint16_t ReadU16(const uint8_t* p);
uint32_t ReadU32(const uint8_t* p);

struct VideoChunkHead {
  uint32_t identifier;
  uint32_t length1;  // picture bytes
  uint16_t length2;  // extra head bytes
  uint64_t time_stamp;
  // 24 + length 1 + length 2, in 64 bits.
  int64_t ChunkSize() const { return int64_t{kVideoHeadSize} + length1 + length2; }
};
// Reads the 24 bytes at p.
VideoChunkHead ReadVideoHead(const uint8_t* p);

struct AudioChunkHead {
  uint32_t identifier;
  int digit;  // audio coding digit, byte 1 - '0'
  uint16_t block_size;
  uint16_t total;  // 0: one block
  int64_t ChunkSize() const { return int64_t{kAudioHeadSize} + total; }
};
// Reads the 8 bytes at p.
AudioChunkHead ReadAudioHead(const uint8_t* p);

// The kind of the candidate whose 8 bytes start at p, or 0.
int CandidateKind(const uint8_t* p);

// The first candidate in [pos, end) of a kind in `mask` (0 = any kind); its
// position, or -1. `kind` receives the kind found.
int64_t FindChunk(const uint8_t* data, int64_t pos, int64_t end, int mask, int* kind);

}  // namespace viruzudo
