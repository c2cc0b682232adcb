/*
 * Recognises video and audio chunks in raw bytes and decodes their heads. Numbers are put together
 * byte by byte, so neither alignment nor the host's byte order matters. FindChunk moves
 * CandidateKind along a range one byte at a time, and the caller then reads the head at the
 * position found and checks its size.
 */
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) { return uint32_t{ReadU16(p)} | (uint32_t{ReadU16(p + 2)} << 16); }

uint32_t IdentifierWordAt(const uint8_t* p) { return ReadU32(p); }

VideoChunkHead ReadVideoHead(const uint8_t* p) {
  VideoChunkHead h;
  h.identifier = ReadU32(p);
  h.length1 = ReadU32(p + 8);
  h.length2 = ReadU16(p + 12);
  h.time_stamp = uint64_t{ReadU32(p + 16)} | (uint64_t{ReadU32(p + 20)} << 32);
  return h;
}

AudioChunkHead ReadAudioHead(const uint8_t* p) {
  AudioChunkHead h;
  h.identifier = ReadU32(p);
  h.digit = p[1] - '0';
  h.block_size = ReadU16(p + 4);
  h.total = ReadU16(p + 6);
  return h;
}

int CandidateKind(const uint8_t* p) {
  // The bytes 00dcH264 give kKeyVideoChunk and 01dcH264 kInterVideoChunk, while audio is settled
  // by four bytes, such as 01wb.
  if (p[0] < 0x30 || p[0] > 0x40) return 0;
  if ((p[1] == '0' || p[1] == '1') && p[2] == 'd' && p[3] == 'c' && p[4] == 'H' && p[5] == '2' && p[6] == '6' &&
      p[7] == '4')
    return p[1] == '0' ? kKeyVideoChunk : kInterVideoChunk;
  if ((p[1] == '1' || p[1] == '3' || p[1] == '5') && p[2] == 'w' && p[3] == 'b') return kAudioChunk;
  return 0;
}

int64_t FindChunk(const uint8_t* data, int64_t pos, int64_t end, int mask, int* kind) {
  if (pos < 0) pos = 0;
  // CandidateKind may read eight bytes, so the whole candidate must lie before end: with end 10
  // the last position tried is 2.
  for (; pos + static_cast<int64_t>(kCandidateSize) <= end; ++pos) {
    const int k = CandidateKind(data + pos);
    if (k == 0 || (mask != 0 && (mask & k) == 0)) continue;
    if (kind) *kind = k;
    return pos;
  }
  return -1;
}

}  // namespace viruzudo
