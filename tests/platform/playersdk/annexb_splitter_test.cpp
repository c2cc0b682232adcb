// The Annex-B splitter: the same access units however the stream is cut into
// blocks, one per picture ffprobe finds, at its byte positions, holding
// every byte after the first start code.
#include <gtest/gtest.h>

#include <sstream>

#include "playersdk/annexb_splitter.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace playersdk {
namespace {

std::vector<AccessUnit> Split(const std::vector<uint8_t>& bytes, std::size_t block) {
  AnnexBSplitter s;
  s.Reset(0);
  std::vector<AccessUnit> units;
  AccessUnit u;
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    s.Feed(bytes.data() + at, std::min(block, bytes.size() - at));
    while (s.Next(&u)) units.push_back(std::move(u));
  }
  s.Finish();
  while (s.Next(&u)) units.push_back(std::move(u));
  return units;
}

TEST(AnnexBSplitter, SameUnitsInAnyBlocksAtFfprobesPositions) {
  const std::string path = palomer::test::Fixture("h264_352x288");
  const auto bytes = palomer::test::ReadFileBytes(path);
  std::string out;
  palomer::test::RunCommand(
      {"ffprobe", "-v", "error", "-show_entries", "packet=pos,flags", "-of", "csv=p=0", path}, &out);
  std::vector<std::pair<int64_t, bool>> packets;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) packets.emplace_back(std::stoll(line), line.find(",K") != std::string::npos);

  const auto whole = Split(bytes, bytes.size());
  ASSERT_EQ(whole.size(), packets.size());
  std::vector<uint8_t> joined;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].offset, packets[i].first) << i;
    EXPECT_EQ(whole[i].key, packets[i].second) << i;
    joined.insert(joined.end(), whole[i].bytes.begin(), whole[i].bytes.end());
  }
  EXPECT_EQ(joined, std::vector<uint8_t>(bytes.begin() + whole[0].offset, bytes.end()));
  for (const std::size_t block : {1u, 3u, 4096u}) {
    const auto cut = Split(bytes, block);
    ASSERT_EQ(cut.size(), whole.size()) << block;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      ASSERT_EQ(cut[i].bytes, whole[i].bytes) << block << " " << i;
      ASSERT_EQ(cut[i].offset, whole[i].offset);
    }
  }
}

TEST(AnnexBSplitter, BytesWithoutStartCodeGiveNothingAndARunawayUnitIsCut) {
  AnnexBSplitter s;
  s.Reset(0);
  const std::vector<uint8_t> noise(100000, 0x47);
  s.Feed(noise.data(), noise.size());
  s.Finish();
  AccessUnit u;
  EXPECT_FALSE(s.Next(&u));

  s.Reset(0);
  std::vector<uint8_t> big = {0, 0, 1, 0x65, 0x88};
  big.resize(AnnexBSplitter::kMaxUnit + 1000, 0x11);
  s.Feed(big.data(), big.size());
  s.Finish();
  ASSERT_TRUE(s.Next(&u));
  EXPECT_LE(u.bytes.size(), AnnexBSplitter::kMaxUnit);
  EXPECT_TRUE(u.key);
}

}  // namespace
}  // namespace playersdk
