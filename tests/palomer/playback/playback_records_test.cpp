// What the playback window reads in listed recordings: channels from masks,
// row texts, the date in a name, local names a device name may give, the
// filters and the 64-bit per mille arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "base_services/size_text.h"
#include "playback/playback_records.h"

namespace palomer::playback {
namespace {

// The lowest set bit decides the channel: 0x0005 has bits 0 and 2 and gives channel 1. Only the
// low 16 bits count, so 0x8000 is channel 16, while 0x10000 has no channel and reads "-", just
// like an empty mask.
TEST(PlaybackRecords, ChannelsFromMasks) {
  const struct {
    std::uint32_t mask;
    int channel;
    const char* text;
  } cases[] = {{0x0004, 3, "3"}, {0x0005, 1, "1"}, {0x8000, 16, "16"}, {0x10000, -1, "-"}, {0, -1, "-"}};
  for (const auto& c : cases) {
    RecordingRow row;
    row.channel_mask = c.mask;
    EXPECT_EQ(ChannelFromMask(c.mask), c.channel) << std::hex << c.mask;
    EXPECT_EQ(ChannelText(row), c.text) << std::hex << c.mask;
    // The index is zero-based, and a row without a channel keeps -1 instead of becoming -2.
    EXPECT_EQ(ChannelIndexOf(row), c.channel < 0 ? -1 : c.channel - 1);
  }
}

// Both records are built byte by byte at fixed offsets, because the layouts differ: the name
// starts at 12 in the DVR's record and at 16 in the camera's, and the DVR packs its six times into
// single bytes where the camera spends four bytes on each.
TEST(PlaybackRecords, RecordsOfBothLibrariesAndTheirTexts) {
  std::array<unsigned char, kDvrRecordSize> dvr{};
  // The size is little-endian: 0x30 in the third byte is 48 * 65,536 = 3,145,728, exactly three
  // times 1,048,576, hence "3.0M" below.
  dvr[0] = 0x00, dvr[1] = 0x00, dvr[2] = 0x30;  // 3,145,728
  dvr[4] = 1;
  dvr[8] = 0x04;
  // The 36 characters are copied without a terminator; the zero-filled array supplies it.
  std::memcpy(&dvr[12], "/hdd00/p01/ch03/R240506_100000_0.264", 36);
  const unsigned char times[] = {10, 4, 30, 10, 5, 0};
  std::memcpy(&dvr[140], times, 6);
  const RecordingRow r = RowFromDvrRecord(dvr.data());
  EXPECT_EQ(r.size, 3145728u);
  EXPECT_EQ(r.record_type, 1u);
  EXPECT_EQ(r.name, "/hdd00/p01/ch03/R240506_100000_0.264");
  EXPECT_EQ(TimeText(r), "10:04:30-10:05:00");
  EXPECT_EQ(palomer::SizeText(r.size, palomer::SizeStyle::kShort), "3.0M");

  std::array<unsigned char, kCameraRecordSize> cam{};
  cam[0] = 0x10;
  cam[8] = 2;
  cam[12] = 0x02;
  // With the whole field filled, reading must stop at the field's end and not run on into the
  // times that follow.
  std::memset(&cam[16], 'a', kNameField);  // no terminator
  cam[144] = 23, cam[148] = 59, cam[152] = 58, cam[156] = 23, cam[160] = 59, cam[164] = 59;
  // Read as a whole word, the start hour would be 0xFF17 instead of 23.
  cam[145] = 0xFF;  // only the low byte of each time word counts
  const RecordingRow c = RowFromCameraRecord(cam.data());
  EXPECT_EQ(c.size, 16u);
  EXPECT_EQ(c.record_type, 2u);
  EXPECT_EQ(c.channel_mask, 2u);
  EXPECT_FALSE(c.name_terminated);
  EXPECT_EQ(c.name.size(), kNameField);
  EXPECT_EQ(TimeText(c), "23:59:58-23:59:59");
  EXPECT_FALSE(LocalNameOf(c)) << "a name without terminator is refused";
}

// The six digits after the R are year, month and day, with 2000 added to the year. A name that
// gives no real calendar date falls back to the day that was searched, so the caller gets a usable
// date either way.
TEST(PlaybackRecords, DateFromTheName) {
  const Date searched{2024, 7, 1};
  const struct {
    const char* name;
    Date date;
  } cases[] = {
      {"/hdd00/p01/ch01/R130502_100000_0.264", {2013, 5, 2}},
      {"/hdd00/p01/ch01/R130502", {2013, 5, 2}},
      {"/hdd00/p01/ch01/R1305", searched},                   // too short
      {"/hdd00/p01/ch01/R13x502_100000.264", searched},      // not digits
      {"/hdd00/p01/ch01/R130230_100000.264", searched},      // 30 February
      {"/hdd00/p01/ch01/R131302_100000.264", searched},      // month 13
      {"/hdd00/p01/ch01/R240229_100000.264", {2024, 2, 29}},  // a leap day
  };
  for (const auto& c : cases) EXPECT_EQ(DateFromName(c.name, searched), c.date) << c.name;
}

// Only the part after the last slash or backslash survives, so a device name cannot choose a
// folder. What remains is refused when it is empty, "." or "..", holds a control character or
// reaches 128 characters; 127 still pass. For the download only the last ".264" is replaced, so
// "x.264.264" becomes "x.264.avi".
TEST(PlaybackRecords, LocalNamesStayOneComponent) {
  const struct {
    std::string device_name;
    const char* local;  // null: refused
    const char* download;
  } cases[] = {
      {"/hdd00/p01/ch01/R240506_100000_0.264", "R240506_100000_0.264", "R240506_100000_0.avi"},
      {"../x.264", "x.264", "x.avi"},
      {"/a/b/c.264", "c.264", "c.avi"},
      {"d:\\rec\\e.264", "e.264", "e.avi"},
      {"a.264/b", "b", "b.avi"},
      {"x.264.264", "x.264.264", "x.264.avi"},
      {"/a/b/", nullptr, nullptr},
      {"/a/..", nullptr, nullptr},
      {".", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"/a/b\x01.264", nullptr, nullptr},
      {"/a/" + std::string(128, 'n'), nullptr, nullptr},
      {std::string(127, 'n'), "", ""},
  };
  for (const auto& c : cases) {
    RecordingRow row;
    row.name = c.device_name;
    const auto local = LocalNameOf(row);
    if (!c.local) {
      EXPECT_FALSE(local) << c.device_name;
      // A refused name leaves nothing to dereference, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(local) << c.device_name;
    // A case whose expected text has no characters proves only that the name is accepted.
    if (*c.local) {
      EXPECT_EQ(*local, c.local);
      EXPECT_EQ(DownloadFileName(*local), c.download);
    }
  }
  // The mark goes in before the extension, so the partial file stays in the same folder and is
  // still an .avi.
  EXPECT_EQ(PartialFileName("/d/IP_a/Download/x.avi"), "/d/IP_a/Download/x.partial.avi");
}

TEST(PlaybackRecords, FiltersAndTheirRequests) {
  // Channel choices of a 4-channel device: 0..3 one channel, 4 "all".
  EXPECT_EQ(ChannelMaskForChoice(0, 4), 0x0001u);
  // Choice 3 sets bit 3, 0x0008. A choice equal to the channel count, or a negative one, asks for
  // all 16 bits.
  EXPECT_EQ(ChannelMaskForChoice(3, 4), 0x0008u);
  EXPECT_EQ(ChannelMaskForChoice(4, 4), 0xFFFFu);
  EXPECT_EQ(ChannelMaskForChoice(-1, 4), 0xFFFFu);
  // all, common, motion, alarm input.
  const std::uint32_t dvr[] = {1, 2, 3, 4}, camera[] = {3, 1, 2, 2};
  // The two libraries number the types differently, and the camera has one value, 2, for both
  // motion and alarm input.
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(DvrSearchType(t), dvr[t]);
    EXPECT_EQ(CameraSearchType(t), camera[t]);
  }
}

TEST(PlaybackRecords, PerMilleIn64Bits) {
  EXPECT_EQ(PerMille(400, 1000), 400);
  // 5,000,000 * 1000 is 5,000,000,000, more than the 4,294,967,295 an unsigned 32-bit value holds.
  EXPECT_EQ(PerMille(5'000'000, 10'000'000), 500) << "past 4 MB a 32-bit product overflows";
  // The exact quotient is about 931.3; the fraction is dropped.
  EXPECT_EQ(PerMille(4'000'000'000ull, 4'294'967'295ull), 931);
  // A length of zero gives 0 instead of a division by zero, and a part larger than the whole is
  // held at 1000.
  EXPECT_EQ(PerMille(7, 0), 0);
  EXPECT_EQ(PerMille(1200, 1000), 1000);
  EXPECT_EQ(BytesAtPerMille(4'000'000'000ull, 400), 1'600'000'000ull);
  EXPECT_EQ(RateText(0), "1x");
  // The rate is a power of two: 4 means 2 to the 4th, 16 times, and -4 a sixteenth.
  EXPECT_EQ(RateText(4), "16x");
  EXPECT_EQ(RateText(-1), "x/2");
  EXPECT_EQ(RateText(-4), "x/16");
}

TEST(PlaybackRecords, OverlapTrimLooksAtTheNearestEarlierRowOfTheChannel) {
  auto row = [](std::uint32_t mask, ClockTime start, ClockTime end) {
    RecordingRow r;
    r.channel_mask = mask;
    r.start = start;
    r.end = end;
    return r;
  };
  std::vector<RecordingRow> rows = {row(1, {9, 0, 0}, {10, 5, 0}), row(2, {10, 0, 0}, {10, 30, 0}),
                                    row(1, {10, 4, 30}, {10, 20, 0})};
  // Row 2 starts at 10:04:30, before row 0 ends at 10:05:00, so its start moves to that end. Row 1
  // lies between them but belongs to another channel and is passed over.
  EXPECT_TRUE(TrimOverlap(rows, 2));
  EXPECT_EQ(TimeText(rows[2]), "10:05:00-10:20:00");
  EXPECT_FALSE(TrimOverlap(rows, 1)) << "no earlier row of channel 2";
  // Only the nearest earlier row of the same channel counts.
  rows = {row(1, {8, 0, 0}, {11, 0, 0}), row(1, {9, 0, 0}, {9, 30, 0}), row(1, {10, 0, 0}, {10, 30, 0})};
  // Row 1 ended at 9:30, so nothing is trimmed although row 0 runs until 11:00. Trimming to row 0
  // would put the start after the row's own end at 10:30.
  EXPECT_FALSE(TrimOverlap(rows, 2));
  EXPECT_EQ(TimeText(rows[2]), "10:00:00-10:30:00");
}

}  // namespace
}  // namespace palomer::playback
