// The 512-byte stream header in both layouts, and the clock times read from
// the bytes after a chunk's identifier.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viruzudo/recording/clock_time.h"
#include "viruzudo/recording/stream_chunk.h"
#include "viruzudo/recording/stream_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[viruzudo::kStreamHeaderSize] = {};
  if (size > 0) std::memcpy(header, data, std::min(size, sizeof header));
  volatile int sink = 0;
  if (const auto* row = viruzudo::FindNewLayoutModel(header)) {
    const auto f = viruzudo::ReadNewLayout(header);
    sink = sink + viruzudo::FrameIntervalForStep(f.frame_rate_step, f.family25, 40) + static_cast<int>(row->model_id);
  }
  const auto old = viruzudo::ReadOldLayout(header);
  if (const auto* row = viruzudo::FindOldLayoutModel(header))
    sink = sink + viruzudo::OldLayoutFrameInterval(row->model_code, old);
  sink = sink + static_cast<int>(viruzudo::ClockSeconds(old.start) - viruzudo::ClockSeconds(old.end));
  viruzudo::ClockTime t = viruzudo::FullChunkTime(header);
  viruzudo::ShortChunkTime(header + 16, t);
  sink = sink + viruzudo::IsValidClockTime(t);
  int kind = 0;
  for (int64_t pos = 0; pos >= 0;) {
    pos = viruzudo::FindChunk(data, pos, static_cast<int64_t>(size), viruzudo::kAnyChunk, &kind);
    if (pos < 0) break;
    if (kind == viruzudo::kAudioChunk)
      sink = sink + static_cast<int>(viruzudo::ReadAudioHead(data + pos).ChunkSize());
    else if (pos + 24 <= static_cast<int64_t>(size))
      sink = sink + static_cast<int>(viruzudo::ReadVideoHead(data + pos).ChunkSize());
    ++pos;
  }
  (void)sink;
  return 0;
}
