// HDP bodies: the exact rendered layout, round trips of arbitrary bytes, and
// the refusals of bodies that lie about their segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/vscp/dataproc/hdp_segment_list.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

// Copies byte for byte, zeros included, so a failed comparison shows text where a vector would
// show a row of numbers.
std::string AsString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Adds each segment with a last argument of 0, which makes the list refer to the caller's bytes
// instead of copying them. That works because the segments outlive the list, and the packet is
// written to a vector of its own.
std::vector<uint8_t> Render(const std::vector<std::vector<uint8_t>>& segments) {
  HdpSegmentList list;
  for (const auto& s : segments) EXPECT_EQ(QZ_VSCP_Hdp_AddSegment(list, s.data(), s.size(), 0), 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(QZ_VSCP_Hdp_MakePacket(list, &out), 0);
  return out;
}

TEST(Hdp, EmptyBodyIsTheCountLineAlone) {
  const auto body = Render({});
  EXPECT_EQ(AsString(body), "Segment-Num:0\r\n");
  // 13 characters of text plus the two of the line end.
  EXPECT_EQ(body.size(), 15u);
}

TEST(Hdp, RendersSegmentsBackToBack) {
  const std::vector<uint8_t> four = {1, 0, 0, 0};
  const std::vector<uint8_t> big(72, 0xAB);
  const auto body = Render({four, big});
  // Nothing separates a segment's data from the next Segment-Seq line: the 4 in Data-Length is all
  // that tells a reader where the first segment stops.
  const std::string expected = "Segment-Num:2\r\nSegment-Seq:1\r\nData-Length:4\r\n\r\n" + AsString(four) +
                               "Segment-Seq:2\r\nData-Length:72\r\n\r\n" + AsString(big);
  EXPECT_EQ(AsString(body), expected);
}

TEST(Hdp, RendersSegmentFieldsAndAZeroLengthSegment) {
  HdpSegmentList list;
  // A field needs a segment in the list to attach to. The refused one must leave no trace in the
  // packet compared below.
  EXPECT_EQ(QZ_VSCP_Hdp_AddSegmentField(list, "Early", "x"), kNoSegmentForField);
  // A null pointer is accepted when the length is 0, and the segment still counts and gets its own
  // lines.
  ASSERT_EQ(QZ_VSCP_Hdp_AddSegment(list, nullptr, 0, 0), 0);
  ASSERT_EQ(QZ_VSCP_Hdp_AddSegmentField(list, "Name", "v"), 0);
  std::vector<uint8_t> out;
  ASSERT_EQ(QZ_VSCP_Hdp_MakePacket(list, &out), 0);
  EXPECT_EQ(AsString(out), "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:0\r\nName:v\r\n\r\n");
  EXPECT_LE(out.size(), list.SizeEstimate());

  HdpSegmentList parsed;
  ASSERT_EQ(QZ_VSCP_Hdp_ParserPacket(out, &parsed), 0);
  ASSERT_EQ(parsed.Count(), 1);
  EXPECT_TRUE(parsed.Segments()[0].Data().empty());
}

TEST(Hdp, RoundTripsBytesThatLookLikeSyntax) {
  // The first segment holds blank lines and segment lines of its own, so a parser that searched
  // for them instead of skipping Data-Length bytes would go astray. The explicit 40 is needed
  // because a string made from the bare literal would end at its first zero byte, after 4
  // characters.
  const std::vector<std::vector<uint8_t>> segments = {
      Bytes(std::string("\r\n\r\n\0\0Segment-Seq:9\r\nData-Length:999\r\n\r\n", 40)),
      {},
      {0, 0, 0, 0},
      std::vector<uint8_t>(5664, 0x0D),
  };
  HdpSegmentList parsed;
  // The rendered packet is a temporary that is gone after this statement, while the data is read
  // further down: the parsed list has to keep bytes of its own.
  ASSERT_EQ(QZ_VSCP_Hdp_ParserPacket(Render(segments), &parsed), 0);
  int32_t count = 0;
  ASSERT_EQ(QZ_VSCP_Hdp_GetSegmentNum(parsed, &count), 0);
  ASSERT_EQ(count, 4);
  // Segment numbers start at 1, hence the minus one when indexing the source vector.
  for (int32_t i = 1; i <= count; ++i) {
    std::span<const uint8_t> data;
    ASSERT_EQ(QZ_VSCP_Hdp_GetSegment(parsed, i, &data), 0);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), segments[static_cast<std::size_t>(i) - 1]) << i;
  }
  // The two misses give different codes: 0 is no segment number at all, 5 is one past the count of
  // 4.
  std::span<const uint8_t> data;
  EXPECT_EQ(QZ_VSCP_Hdp_GetSegment(parsed, 0, &data), kSegmentNotFound);
  EXPECT_EQ(QZ_VSCP_Hdp_GetSegment(parsed, 5, &data), kSegmentBeyondCount);
}

TEST(Hdp, ReferencedSegmentsSeeTheCallersBytesCopiedOnesDoNot) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  HdpSegmentList list;
  ASSERT_EQ(QZ_VSCP_Hdp_AddSegment(list, bytes.data(), bytes.size(), 0), 0);
  ASSERT_EQ(QZ_VSCP_Hdp_AddSegment(list, bytes.data(), bytes.size(), 1), 0);
  EXPECT_EQ(QZ_VSCP_Hdp_AddSegment(list, bytes.data(), bytes.size(), 2), kBadArgument);
  // Changed only after both segments were added, so the first shows the new 9 and the second the 1
  // it copied.
  bytes[0] = 9;
  EXPECT_EQ(list.Segments()[0].Data()[0], 9);
  EXPECT_EQ(list.Segments()[1].Data()[0], 1);
  // The call with mode 2 was refused and added nothing.
  EXPECT_EQ(list.Count(), 2);
}

// One row of the table: when the result is not 0, the segments are not looked at.
struct ParseCase {
  // Becomes the end of the test's name, so it must be unique and free of spaces.
  const char* name;
  std::string body;
  int result;
  std::vector<std::string> segments;
};

class HdpParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HdpParse, ReadsOrRefuses) {
  const auto& c = GetParam();
  HdpSegmentList list;
  // A segment from before the parse: a good body must replace it, not add to it, so the Empty row
  // ends with a count of 0.
  ASSERT_EQ(QZ_VSCP_Hdp_AddSegment(list, "old", 3, 1), 0);
  ASSERT_EQ(QZ_VSCP_Hdp_ParserPacket(Bytes(c.body), &list), c.result);
  if (c.result != 0) {
    EXPECT_EQ(list.Count(), 1);  // a refused parse leaves the list alone
    return;
  }
  ASSERT_EQ(list.Count(), static_cast<int32_t>(c.segments.size()));
  for (std::size_t i = 0; i < c.segments.size(); ++i) {
    const auto d = list.Segments()[i].Data();
    EXPECT_EQ(std::string(d.begin(), d.end()), c.segments[i]);
    // Numbers come from the position, not from the Segment-Seq line: the row with two segments
    // marked 7 yields 1 and 2.
    EXPECT_EQ(list.Segments()[i].number, static_cast<int32_t>(i + 1));
  }
}

// Missing digits read as zero, both in the count and in a length, but a number too large is
// refused instead of wrapping: 99999999999 does not fit the int32_t count. A length of 5 with 3
// bytes left is refused too. An entirely empty body gives another code than one whose first line
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, HdpParse,
    ::testing::Values(
        ParseCase{"Empty", "Segment-Num:0\r\n", 0, {}}, ParseCase{"NoLineEnd", "Segment-Num:0", 0, {}},
        ParseCase{"SpacesAndNoDigits", "Segment-Num:   \r\n", 0, {}},
        ParseCase{"WrongSeqNumbersIgnored",
                  "Segment-Num:2\r\nSegment-Seq:7\r\nData-Length:1\r\n\r\nASegment-Seq:7\r\nData-Length:"
                  "2\r\n\r\nBC",
                  0,
                  {"A", "BC"}},
        ParseCase{"FieldsAndOtherLinesIgnored",
                  "Segment-Num:1\r\nSegment-Seq:1\r\nX-Other: y\r\nData-Length: 3 \r\n\r\nabc",
                  0,
                  {"abc"}},
        ParseCase{"AbsentLengthIsZero", "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:\r\n\r\n", 0, {""}},
        ParseCase{
            "TextAfterLastSegmentIgnored",
            "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:1\r\n\r\nASegment-Seq:2\r\nData-Length:1\r\n\r\nB",
            0,
            {"A"}},
        ParseCase{"FewerSegmentsThanCounted",
                  "Segment-Num:3\r\nSegment-Seq:1\r\nData-Length:1\r\n\r\nA",
                  kBadArgument,
                  {}},
        ParseCase{"LengthPastTheEnd",
                  "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:5\r\n\r\nabc",
                  kBadArgument,
                  {}},
        ParseCase{"HugeLength",
                  "Segment-Num:1\r\nData-Length:99999999999999999999999\r\n\r\nabc",
                  kBadArgument,
                  {}},
        ParseCase{"NoBlankLine", "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:1\r\nA", kBadArgument, {}},
        ParseCase{"HugeCount", "Segment-Num:99999999999\r\n", kBadSegmentNum, {}},
        ParseCase{"NoCountLine", "Segment-Seq:1\r\n", kBadSegmentNum, {}},
        ParseCase{"CountWithoutColon", "Segment-Num 1\r\n", kBadSegmentNum, {}},
        ParseCase{"EmptyFirstLine", "\r\nSegment-Num:0\r\n", kBadSegmentNum, {}},
        ParseCase{"SegmentLineWithoutColon", "Segment-Num:1\r\nSegment-Seq 1\r\n\r\n", kBadHeaderLine, {}},
        ParseCase{"NothingAtAll", "", kBadArgument, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vscp
