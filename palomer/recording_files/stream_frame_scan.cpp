/*
 * Walks buffered stream bytes one position at a time until a video or audio tag matches, then
 * works out the chunk's bounds from its head. FindNextFrame keeps no state: a whole chunk comes
 * back as offsets into the caller's buffer, and kNone gives the position to scan from again once
 * more bytes are held.
 */
#include "recording_files/stream_frame_scan.h"

#include <cstring>

#include "base_services/le_bytes.h"

namespace palomer::recording_files {
namespace {

// Fields of a key frame's extra head, counted from the chunk's start.
constexpr size_t kFormatRate = 32;
constexpr size_t kFormatWidth = 36;
constexpr size_t kFormatHeight = 38;
// Extra head bytes needed to reach the end of the height field: 38 + 2 - 24 = 16.
constexpr size_t kFormatHeadNeeded = kFormatHeight + 2 - kVideoHeadSize;
constexpr int32_t kMaxFrameRate = 1000;

// The tag's first byte is not looked at, so it may hold anything.
bool IsVideoTag(const uint8_t* p) {
  return (p[1] == '0' || p[1] == '1') && std::memcmp(p + 2, "dcH264", 6) == 0;
}

bool IsAudioTag(const uint8_t* p) { return p[1] >= '1' && p[1] <= '5' && p[2] == 'w' && p[3] == 'b'; }

void ReadFormat(const uint8_t* chunk, uint16_t extra, FoundFrame& f) {
  // Only a head long enough to hold them carries the fields; otherwise
  // these offsets fall into the picture data.
  if (extra < kFormatHeadNeeded) return;
  const auto rate = static_cast<int32_t>(le::Get32(chunk + kFormatRate));
  const auto width = static_cast<int16_t>(le::Get16(chunk + kFormatWidth));
  const auto height = static_cast<int16_t>(le::Get16(chunk + kFormatHeight));
  f.has_format = true;
  f.frames_per_second = rate > 0 && rate <= kMaxFrameRate ? rate : 0;
  f.width = width > 0 ? width : 0;
  f.height = height > 0 ? height : 0;
}

}  // namespace

FoundFrame FindNextFrame(const uint8_t* data, size_t held, size_t pos, size_t max_chunk) {
  FoundFrame f;
  for (; pos + 8 <= held; ++pos) {
    const uint8_t* p = data + pos;
    if (IsVideoTag(p)) {
      if (held - pos < kVideoHeadSize) break;
      const uint64_t length = le::Get32(p + 8);
      const uint16_t extra = le::Get16(p + 12);
      // Summed in 64 bits, since a 32-bit length near its maximum would wrap and pass the checks
      // below.
      const uint64_t size = kVideoHeadSize + extra + length;
      if (size > max_chunk) continue;  // impossible length: not a chunk
      // Plausible but not all here yet: stopping leaves `start` on this chunk's first byte, so the
      // next scan finds it again.
      if (size > held - pos) break;
      f.kind = FoundFrame::Kind::kVideo;
      f.start = pos;
      f.end = pos + size;
      f.payload = pos + kVideoHeadSize + extra;
      f.payload_length = static_cast<uint32_t>(length);
      f.key = p[1] == '0';
      if (f.key) ReadFormat(p, extra, f);
      return f;
    }
    if (IsAudioTag(p)) {
      const uint16_t block = le::Get16(p + 4);
      const uint16_t total = le::Get16(p + 6);
      const size_t size = kAudioHeadSize + (total != 0 ? total : block);
      if (size > held - pos) break;
      f.start = pos;
      f.end = pos + size;
      f.kind = FoundFrame::Kind::kEmptyAudio;
      if (block <= kAudioDataHeadSize) return f;  // no room for samples
      // A total of 328 with blocks of 164 gives 2 blocks of 160 bytes of samples; a total smaller
      // than one block gives 0 and stays empty audio.
      f.blocks = total != 0 ? total / block : 1;
      if (f.blocks == 0) return f;
      f.kind = FoundFrame::Kind::kAudio;
      f.payload = pos + kAudioHeadSize;
      f.block_size = block;
      f.payload_length = block - kAudioDataHeadSize;
      return f;
    }
  }
  f.kind = FoundFrame::Kind::kNone;
  f.start = pos;
  return f;
}

}  // namespace palomer::recording_files
