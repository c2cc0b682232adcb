// Whether a recording is finished and consistent, read from its bytes alone:
// the RIFF size is the file size less 8, the movi list ends where "idx1"
// begins and the index list ends the file, every index entry points at a
// chunk inside the movi list whose id and size it gives, and the header's
// counts (main header frames, stream count, each stream's length, the
// record at offset 400) equal what the index holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palomer::recording_files::test {

struct FinishedCounts {
  uint32_t video = 0;        // "00dc" entries
  uint32_t audio = 0;        // "01wb" or "00wb" entries
  uint64_t audio_bytes = 0;  // their data
  uint32_t key_frames = 0;   // video entries flagged key
};

// Empty when `file` passes, else every fault found, one a line. `counts`
// (when given) receives what the index holds.
std::string CheckFinishedLayout(const std::vector<uint8_t>& file, FinishedCounts* counts = nullptr);

}  // namespace palomer::recording_files::test
