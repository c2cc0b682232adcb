// Checks shared by the recording tests: the chunks a closed file indexes,
// and what ffmpeg still reads from copies of an unfinished file cut short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palomer::recording_files::test {

struct IndexedChunk {
  std::string tag;
  uint32_t flags = 0;
  uint64_t end = 0;  // file offset one past the chunk's data
};

// The idx1 entries of a closed recording.
std::vector<IndexedChunk> ReadIndex(const std::vector<uint8_t>& file);

// Cuts `unfinished` (the bytes of a recording taken before it was closed)
// at `cuts` random points (fixed seed) and checks that ffmpeg reads every
// video frame that lies whole before each cut, but at most one, from a
// file whose header was never finished. `closed` is the same recording
// after closing, which tells where its chunks end.
void ExpectCutCopiesPlay(const std::vector<uint8_t>& unfinished, const std::vector<uint8_t>& closed,
                         const std::string& scratch, int cuts, unsigned seed);

}  // namespace palomer::recording_files::test
