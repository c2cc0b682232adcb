/*
 * Reads chunk end offsets from a closed recording's index, then uses them to predict how many
 * video frames survive when the unfinished bytes are truncated. The prediction relies on chunks
 * keeping their offsets through closing. Each truncated copy is written to the scratch folder and
 * its packets counted by the probe.
 */
#include "recording_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "base_services/le_bytes.h"
#include "avi_probe.h"

namespace palomer::recording_files::test {

std::vector<IndexedChunk> ReadIndex(const std::vector<uint8_t>& file) {
  std::vector<IndexedChunk> chunks;
  if (file.size() < 512) return chunks;
  // The list size at 504 counts from byte 508, so the index begins at 508 plus that size.
  const uint64_t movi = le::Get32(file.data() + 504) - 4u;
  const uint64_t idx = 512 + movi;
  if (idx + 8 > file.size()) return chunks;
  const uint64_t n = le::Get32(file.data() + idx + 4) / 16;
  for (uint64_t i = 0; i < n && idx + 8 + 16 * (i + 1) <= file.size(); ++i) {
    const uint8_t* e = file.data() + idx + 8 + 16 * i;
    IndexedChunk c;
    c.tag.assign(reinterpret_cast<const char*>(e), 4);
    c.flags = le::Get32(e + 4);
    // Entry offsets also count from 508: offset 4 and size 100 put the data at 520 up to 620.
    c.end = 508 + le::Get32(e + 8) + 8 + le::Get32(e + 12);
    chunks.push_back(c);
  }
  return chunks;
}

void ExpectCutCopiesPlay(const std::vector<uint8_t>& unfinished, const std::vector<uint8_t>& closed,
                         const std::string& scratch, int cuts, unsigned seed) {
  ASSERT_GT(unfinished.size(), 4096u) << "nothing reached the disk before closing";
  const auto index = ReadIndex(closed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> at(1024, unfinished.size());
  for (int i = 0; i < cuts; ++i) {
    const size_t cut = at(rng);
    size_t whole = 0;
    for (const auto& c : index) whole += c.tag == "00dc" && c.end <= cut;
    const std::string path = scratch + "/cut" + std::to_string(i) + ".avi";
    // The temporary stream closes at the end of this statement, so the copy is complete before it
    // is probed.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(unfinished.data()),
                                                static_cast<std::streamsize>(cut));
    const auto streams = ProbeStreams(path);
    const ProbedStream* video = FindStream(streams, "video");
    ASSERT_NE(video, nullptr) << "cut at " << cut;
    const double got = video->Number("nb_read_packets");
    EXPECT_GE(got + 1, static_cast<double>(whole)) << "cut at " << cut;
    EXPECT_LE(got, static_cast<double>(whole) + 1) << "cut at " << cut;
  }
}

}  // namespace palomer::recording_files::test
