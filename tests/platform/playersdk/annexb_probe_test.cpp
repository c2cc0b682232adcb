// The test that tells a raw H.264 stream by its first bytes: on a stream
// ffmpeg made, and on hand-made starts that are and are not such a stream.
#include "playersdk/annexb_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fixtures.h"

namespace playersdk::test {
namespace {

using Bytes = std::vector<uint8_t>;

// NAL units, each behind a four-byte start code.
Bytes Stream(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

const Bytes kSps = {0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x60, 0x96};
const Bytes kPps = {0x68, 0xCB, 0x83, 0xCB, 0x20};
const Bytes kSei = {0x06, 0x05, 0x01, 0xAA, 0x80};
const Bytes kDelimiter = {0x09, 0x10};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33};
const Bytes kSlice = {0x41, 0x9A, 0x02, 0x04};

TEST(AnnexBProbe, KnowsAStreamByItsParameterSetsBeforeTheFirstSlice) {
  Bytes three_byte_codes = {0, 0, 1};
  three_byte_codes.insert(three_byte_codes.end(), kSps.begin(), kSps.end());
  three_byte_codes.insert(three_byte_codes.end(), {0, 0, 1});
  three_byte_codes.insert(three_byte_codes.end(), kPps.begin(), kPps.end());
  Bytes garbage_first = Stream({kSps, kPps, kIdr});
  garbage_first.insert(garbage_first.begin(), {0x12, 0x34});
  Bytes forbidden_bit = Stream({kSps, kPps, kIdr});
  forbidden_bit[4] |= 0x80;
  const struct {
    const char* name;
    Bytes bytes;
    bool raw;
  } cases[] = {
      {"parameter sets, then a key picture", Stream({kSps, kPps, kIdr}), true},
      {"a delimiter and SEI first", Stream({kDelimiter, kSei, kSps, kPps, kIdr}), true},
      {"parameter sets up to the end of what was read", Stream({kSps, kPps, kSei}), true},
      {"three-byte start codes", three_byte_codes, true},
      {"no picture parameter set", Stream({kSps, kIdr}), false},
      {"no sequence parameter set", Stream({kPps, kIdr}), false},
      {"a slice before the parameter sets", Stream({kSlice, kSps, kPps, kIdr}), false},
      {"bytes before the first start code", garbage_first, false},
      {"the forbidden bit", forbidden_bit, false},
      {"a unit of a kind never in front of a picture", Stream({{0x7F, 0x01}, kSps, kPps, kIdr}), false},
      {"a sequence parameter set cut short", Stream({{0x67, 0x42}, kPps, kIdr}), false},
      {"a start code alone", {0, 0, 0, 1}, false},
      {"nothing", {}, false},
      {"a container's start", {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(StartsAsAnnexB(c.bytes.data(), c.bytes.size()), c.raw) << c.name;
  EXPECT_FALSE(StartsAsAnnexB(nullptr, 10));
}

TEST(AnnexBProbe, KnowsAStreamFfmpegMade) {
  const Bytes stream = palomer::test::ReadFileBytes(palomer::test::Fixture("h264_352x288"));
  ASSERT_GT(stream.size(), kAnnexBProbeBytes);
  EXPECT_TRUE(StartsAsAnnexB(stream.data(), kAnnexBProbeBytes));
  EXPECT_TRUE(StartsAsAnnexB(stream.data(), 40));  // cut in the SEI message after the parameter sets
}

}  // namespace
}  // namespace playersdk::test
