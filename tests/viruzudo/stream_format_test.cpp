// Stream chunks, the 512-byte stream header in both layouts, the model table
// and the frame-interval rules. Headers come from the stream generator, which
// writes them from the device's side.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "mkstream.h"
#include "viruzudo/recording/clock_time.h"
#include "viruzudo/recording/device_model_table.h"
#include "viruzudo/recording/device_models.h"
#include "viruzudo/recording/stream_chunk.h"
#include "viruzudo/recording/stream_header.h"

namespace viruzudo {
namespace {

// Builds a header for one row of the generator's model list. The row is checked with EXPECT
// because gtest's ASSERT macros only work in functions returning void; an unknown row is reported
// and a header is still returned.
std::array<uint8_t, 512> Header(std::size_t row, mkstream::HeaderLayout layout) {
  mkstream::HeaderOptions o;
  o.layout = layout;
  EXPECT_TRUE(mkstream::SetModelRow(o, row));
  return mkstream::MakeStreamHeader(o);
}

TEST(ModelTable, RowsAndCodes) {
  const auto table = DeviceModelTable();
  ASSERT_EQ(table.size(), 59u);
  // Rows per model code, in table order.
  std::vector<std::pair<uint32_t, int>> groups;
  for (const auto& row : table) {
    // A new group opens whenever the code differs from the row before. A code whose rows were not
    // adjacent would form two groups, so the comparison below checks order as well as counts.
    if (groups.empty() || groups.back().first != row.model_code) groups.push_back({row.model_code, 0});
    ++groups.back().second;
  }
  // The counts add up to the 59 rows asserted above, so a row cannot be added without updating
  // this list.
  const std::vector<std::pair<uint32_t, int>> expected = {
      {0x01000101, 2}, {0x01000102, 2}, {0x01000103, 4},  {0x01000104, 1}, {0x01000608, 1}, {0x01000201, 1},
      {0x01000202, 20}, {0x01000203, 8}, {0x01000204, 2}, {0x01000205, 1}, {0x01000206, 2}, {0x01000207, 5},
      {0x01000600, 1}, {0x01000508, 1}, {0x01000509, 1}, {0x01000208, 2}, {0x01000209, 1}, {0x01000301, 4}};
  EXPECT_EQ(groups, expected);
  // A sample of rows as (stream-type code, model id).
  EXPECT_EQ(table[0].stream_type_code, 0x01010200u);
  EXPECT_EQ(table[0].model_id, 0x200u);
  EXPECT_EQ(table[6].stream_type_code, 0x01030601u);
  EXPECT_EQ(table[6].model_id, 0x602u);
  EXPECT_EQ(table[8].stream_type_code, 0x01020512u);
  EXPECT_EQ(table[9].stream_type_code, 0x0501961Cu);
  EXPECT_EQ(table[9].model_id, 0x2104u);
  EXPECT_EQ(table[51].stream_type_code, 0x08210001u);
  EXPECT_EQ(table[56].model_id, 0x4400u);
  EXPECT_EQ(table[56].stream_type_code, 0x03018601u);
  EXPECT_EQ(table[58].model_id, 0x8604u);
  std::set<uint32_t> ids;
  for (const auto& row : table) {
    // Model ids must be unique across the table, otherwise a lookup by id could not tell two rows
    // apart.
    EXPECT_TRUE(ids.insert(row.model_id).second) << std::hex << row.model_id;
    EXPECT_LE(std::strlen(row.model_text), kModelTextLength);
  }
}

TEST(StreamHeader, EveryRowIsRecognisedInBothLayouts) {
  const auto table = DeviceModelTable();
  // The two lists are compared by index below, so they must have the same length and the same
  // order.
  ASSERT_EQ(mkstream::DeviceModels().size(), table.size());
  for (std::size_t r = 0; r < table.size(); ++r) {
    SCOPED_TRACE(r);
    // The generator keeps its own list of models; a row names the same model
    // in both, so the codes a device reports are the ones its header maps to.
    EXPECT_EQ(mkstream::DeviceModels()[r].model_code, table[r].model_code);
    EXPECT_EQ(mkstream::DeviceModels()[r].stream_type_code, table[r].stream_type_code);
    const auto fresh = Header(r, mkstream::HeaderLayout::kNew);
    // Pointers are compared, not contents: the lookup has to return the table's own row, which
    // also tells apart rows that share a model code.
    EXPECT_EQ(FindNewLayoutModel(fresh.data()), &table[r]);
    const auto old = Header(r, mkstream::HeaderLayout::kOld);
    EXPECT_EQ(FindOldLayoutModel(old.data()), &table[r]);
    // An old-layout header is not a new-layout one, nor the other way round.
    EXPECT_EQ(FindNewLayoutModel(old.data()), nullptr);
    EXPECT_EQ(FindOldLayoutModel(fresh.data()), nullptr);
  }
}

TEST(StreamHeader, NewLayoutNeedsIdAndEveryTextCharacter) {
  auto h = Header(40, mkstream::HeaderLayout::kNew);
  // Runs over the full text width, so positions behind the end of a shorter text are tested too.
  for (std::size_t i = 0; i < kModelTextLength; ++i) {
    auto bad = h;
    // Exclusive-or with 0x20 changes the byte whatever its value. The text fills bytes 144 to 155
    // of the header.
    bad[144 + i] ^= 0x20;
    EXPECT_EQ(FindNewLayoutModel(bad.data()), nullptr) << "character " << i;
  }
  auto wrong_id = h;
  // The id starts at byte 140. Here the text still matches in full, so the id alone is enough to
  // reject the header.
  wrong_id[140] ^= 1;
  EXPECT_EQ(FindNewLayoutModel(wrong_id.data()), nullptr);
  // Bytes past the 12 characters do not count.
  auto tail = h;
  tail[156] = 'X';
  EXPECT_EQ(FindNewLayoutModel(tail.data()), &DeviceModelTable()[40]);
}

TEST(StreamHeader, OldLayoutTakesIdOrTextFirstRowWins) {
  const auto table = DeviceModelTable();
  struct Case {
    const char* name;
    uint16_t id;
    std::size_t text_row;  // 59: a text of no row
    int expect;            // row, or -1
  };
  // The table is searched once from the top, and a row matches if either its id or its text does.
  // With the id of row 50 and the text of row 12, row 12 is reached first and wins; with the id of
  // row 3 and the text of row 44, row 3 does. Neither field takes precedence over the other.
  const Case cases[] = {
      {"id of row 20, text of none", static_cast<uint16_t>(table[20].model_id), 59, 20},
      {"text of row 33, id of none", 0x7777, 33, 33},
      {"id of row 50, text of row 12: row 12 comes first", static_cast<uint16_t>(table[50].model_id), 12, 12},
      {"id of row 3, text of row 44: row 3 comes first", static_cast<uint16_t>(table[3].model_id), 44, 3},
      {"neither", 0x7777, 59, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkstream::HeaderOptions o;
    o.layout = mkstream::HeaderLayout::kOld;
    o.model_id = c.id;
    // Index 59 is one past the last row, so it must never be used to read the table; it selects
    // the text that matches no row.
    o.model_text = c.text_row < 59 ? table[c.text_row].model_text : "NO-SUCH-ONE";
    const auto h = mkstream::MakeStreamHeader(o);
    const DeviceModelRow* row = FindOldLayoutModel(h.data());
    EXPECT_EQ(row, c.expect < 0 ? nullptr : &table[static_cast<std::size_t>(c.expect)]);
  }
}

TEST(StreamHeader, FrameIntervalSteps) {
  // Steps 0 to 5 double the interval from 40 ms up to 1280. Step 6 lies past the table and gives
  // the default of 40.
  const int family25[7] = {40, 80, 160, 320, 640, 1280, 40};
  // The same doubling from 1000/30, rounded to the nearest millisecond: 66.7 becomes 67 and 266.7
  // becomes 267. Step 6 gives 40 here as well, not a value of this family.
  const int family30[7] = {33, 67, 133, 267, 533, 1067, 40};
  for (int step = 0; step <= 6; ++step) {
    for (bool pal : {true, false}) {
      SCOPED_TRACE(testing::Message() << "step " << step << (pal ? " 25" : " 30"));
      mkstream::HeaderOptions o;
      mkstream::SetModel(o, 0x01000207);
      o.frame_rate_step = static_cast<uint8_t>(step);
      o.pal = pal;
      const auto h = mkstream::MakeStreamHeader(o);
      const NewLayoutFields f = ReadNewLayout(h.data());
      EXPECT_EQ(FrameIntervalForStep(f.frame_rate_step, f.family25, kDefaultFrameInterval),
                pal ? family25[step] : family30[step]);
    }
  }
  // Any standard character but '0' is the 30-frame family.
  uint8_t h[512] = {};
  // The standard is stored as a character, so a zero byte is not '0' and an all-zero header does
  // not count as 25-frame.
  h[136] = 0;
  EXPECT_FALSE(ReadNewLayout(h).family25);
}

TEST(StreamHeader, OldLayoutFrameIntervalByModel) {
  struct Case {
    uint32_t model;
    uint8_t value;
    bool pal;
    int expect;
  };
  // The model code decides how the value is read. As a rate it is divided without rounding up:
  // 1000/30 gives 33 and 1000/12 gives 83, and the standard byte has no effect. As a step, 3 gives
  // 320 in the 25-frame family and 5 gives 1067 in the other, while 6 and 31 lie past the table
  // and give 40.
  const Case cases[] = {
      // Models whose headers give frames per second: 1000 / value, 0 counts as 25.
      {0x01000207, 0, true, 40},  {0x01000207, 25, false, 40}, {0x01000207, 30, true, 33},
      {0x01000509, 12, true, 83}, {0x01000104, 0, false, 40},  {0x01000301, 1, true, 1000},
      // Others: the value is a step of the table, by the standard byte.
      {0x01000206, 0, true, 40},  {0x01000206, 0, false, 33},  {0x01000206, 3, true, 320},
      {0x01000202, 5, false, 1067}, {0x01000202, 6, true, 40}, {0x01000101, 31, false, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << std::dec << " value " << int(c.value));
    mkstream::HeaderOptions o;
    o.layout = mkstream::HeaderLayout::kOld;
    ASSERT_TRUE(mkstream::SetModel(o, c.model));
    o.pal = c.pal;
    // One record for channel 1 carries the value under test, so it becomes the header's frame-rate
    // value.
    o.channels = {{1, c.value, 0}};
    const auto h = mkstream::MakeStreamHeader(o);
    const DeviceModelRow* row = FindOldLayoutModel(h.data());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(OldLayoutFrameInterval(row->model_code, ReadOldLayout(h.data())), c.expect);
  }
}

TEST(StreamHeader, OldLayoutChannelRecordsAndTimes) {
  struct Case {
    std::vector<mkstream::ChannelRecord> records;
    uint16_t mask;
    int frame_rate;
  };
  // Channel n sets bit n-1, so channels 1, 2 and 16 give 0x8003. The frame rate is taken from the
  // last record with a usable channel number, cut to 5 bits: 0xE5 becomes 5. With channel 3 listed
  // twice the result is 8, the later value; only the mask bits are combined by OR.
  const Case cases[] = {
      {{{1, 25, 0}}, 0x0001, 25},
      {{{1, 3, 0}, {2, 4, 0}, {0, 9, 0}, {16, 0xE5, 0}}, 0x8003, 5},  // low 5 bits; unused record skipped
      {{{3, 7, 0}, {3, 8, 0}}, 0x0004, 8},                            // the same channel twice: OR
      {{{17, 9, 0}, {0, 9, 0}, {200, 9, 0}, {2, 6, 0}}, 0x0002, 6},   // numbers outside 1..16 ignored
      {{{0, 9, 0}, {0, 9, 0}, {0, 9, 0}, {0, 9, 0}}, 0x0000, 1},      // no channel: frame-rate value 1
  };
  for (const auto& c : cases) {
    mkstream::HeaderOptions o;
    o.layout = mkstream::HeaderLayout::kOld;
    o.channels = c.records;
    o.start = {24, 13, 5, 25, 61, 70};  // month, hour, minute and second clamped
    o.end = {24, 13, 5, 25, 61, 70};    // kept as stored
    const auto h = mkstream::MakeStreamHeader(o);
    const OldLayoutFields f = ReadOldLayout(h.data());
    EXPECT_EQ(f.channel_mask, c.mask);
    EXPECT_EQ(f.frame_rate_value, c.frame_rate);
    // Minute and second are limited to 60, not 59: 61 and 70 both come out as 60. The day and year
    // were in range and stay as they are.
    EXPECT_EQ(f.start, (ClockTime{24, 12, 5, 23, 60, 60}));
    EXPECT_EQ(f.end, (ClockTime{24, 13, 5, 25, 61, 70}));
  }
}

TEST(StreamChunk, CandidatesAndMasks) {
  struct Case {
    // Eight characters, the length of a candidate, plus the terminator that lets the bytes be
    // printed on failure.
    const char bytes[9];
    int kind;
  };
  // Video needs all eight characters, while audio is recognised by the first four, whatever
  // follows. Both '0' and '@' pass as first character, but their outer neighbours '/' and 'A' do
  // not. Audio digits 1, 3 and 5 pass; 2 and 4 do not. The literal with \x2f is split because the
  // escape would otherwise swallow the digit after it.
  const Case cases[] = {
      {"00dcH264", kKeyVideoChunk}, {"01dcH264", kInterVideoChunk}, {"@0dcH264", kKeyVideoChunk},
      {"A0dcH264", 0},              {"/0dcH264", 0},                {"02dcH264", 0},
      {"00dcH265", 0},              {"00dbH264", 0},                {"01wb\x01\x02\x03\x04", kAudioChunk},
      {"03wbxxxx", kAudioChunk},    {"@5wbxxxx", kAudioChunk},      {"02wbxxxx", 0},
      {"04wbxxxx", 0},              {"A1wbxxxx", 0},                {"\x2f" "1wbxxxx", 0},
      {"01wcxxxx", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CandidateKind(reinterpret_cast<const uint8_t*>(c.bytes)), c.kind) << c.bytes;

  const std::string s = "xx01wbAAAAyy01dcH264zz00dcH264";
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int64_t>(s.size());
  int kind = 0;
  // The three chunks start at offsets 2, 12 and 22 of 30 bytes. A mask of 0 excludes nothing, so
  // the audio chunk is found first; the masks below skip ahead to the kinds they name.
  EXPECT_EQ(FindChunk(p, 0, n, 0, &kind), 2);
  EXPECT_EQ(kind, kAudioChunk);
  EXPECT_EQ(FindChunk(p, 0, n, kInterVideoChunk | kKeyVideoChunk, &kind), 12);
  EXPECT_EQ(kind, kInterVideoChunk);
  EXPECT_EQ(FindChunk(p, 0, n, kKeyVideoChunk, &kind), 22);
  EXPECT_EQ(kind, kKeyVideoChunk);
  // Starting one byte inside the last head finds nothing, since the search only goes forward.
  EXPECT_EQ(FindChunk(p, 23, n, kAnyChunk, &kind), -1);
  EXPECT_EQ(FindChunk(p, 0, 29, kKeyVideoChunk, &kind), -1);  // the candidate needs 8 bytes
}

TEST(StreamChunk, HeadsAreReadInSixtyFourBits) {
  uint8_t v[24] = {'0', '0', 'd', 'c', 'H', '2', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                   1,   2,   3,   4,   5,   6,   7,   8};
  const VideoChunkHead h = ReadVideoHead(v);
  // The sum is larger than 32 bits can hold, so a narrower type would wrap to a small size and let
  // a false head look plausible.
  EXPECT_EQ(h.ChunkSize(), 24 + 0xFFFFFFFFll + 0xFFFF);
  // Bytes 16 to 23 hold the stamp, low byte first.
  EXPECT_EQ(h.time_stamp, 0x0807060504030201ull);
  EXPECT_EQ(h.identifier, IdentifierWord("00dc"));
  const uint8_t a[8] = {'1', '3', 'w', 'b', 0x40, 0x01, 0, 0};
  const AudioChunkHead ah = ReadAudioHead(a);
  EXPECT_EQ(ah.digit, 3);
  // Bytes 4 and 5 are 0x40 0x01, low byte first: 0x0140 is 320.
  EXPECT_EQ(ah.block_size, 320);
  EXPECT_EQ(ah.total, 0);
  // The chunk size follows the total, not the block size. With a total of 0 it is the bare head,
  // so a caller that wants the 320-byte block must take its length from block_size.
  EXPECT_EQ(ah.ChunkSize(), 8);
}

TEST(DeviceModels, WhatTheModelCodeSelects) {
  EXPECT_TRUE(IsChunkedModel(0x01000104));
  EXPECT_TRUE(IsChunkedModel(0x01000608));
  EXPECT_FALSE(IsChunkedModel(0x01000101));
  EXPECT_FALSE(IsChunkedModel(0x01000202));
  // This code has no row in the model table, so the group is not limited to the models listed
  // there.
  EXPECT_TRUE(IsAudioServiceGroup(0x01000210));
  EXPECT_FALSE(IsAudioServiceGroup(0x01000206));
  EXPECT_FALSE(ReducesChannelModulo16(0x01000101));
  EXPECT_TRUE(FirstSlotServesAllChannels(0x01000103, 0x01030606));
  // The model code alone is not enough; the stream-type code has to fit as well.
  EXPECT_FALSE(FirstSlotServesAllChannels(0x01000103, 0x01030600));
  EXPECT_EQ(SoundOutputFormat(0x01000201, 0x02016100), 0);
  EXPECT_EQ(SoundOutputFormat(0x01000202, 0x02026201), 2);
  EXPECT_EQ(SoundOutputFormat(0x01000203, 0), 5);
  EXPECT_EQ(SoundOutputFormat(0x01000509, 0), kSoundByAudioService);
  // -1 is a separate answer from 0, which is a valid format for the first model above, so test for
  // -1 and not for zero.
  EXPECT_EQ(SoundOutputFormat(0x01000208, 0), -1);
  EXPECT_EQ(FilePacingOf(0x01000102), FilePacing::kOwnTimer);
  EXPECT_EQ(FilePacingOf(0x01000206), FilePacing::kReaderThreadWithScan);
  EXPECT_EQ(FilePacingOf(0x01000301), FilePacing::kReaderThread);
  EXPECT_EQ(FilePacingOf(0x01000202), FilePacing::kManagerTimer);
}

TEST(ClockTime, ChunkTimesAndSeconds) {
  // Full form: year byte 5, month byte 4 (top bit cleared), day 9, hour 8, minute 7, second 6.
  const uint8_t c[11] = {'0', '0', 'd', 'c', 0x83, 0x24, 0x59, 0x30, 0x23, 0x31, 0x12};
  // The fields are packed decimal, two digits a byte: 0x59 is 59 seconds. The month byte 0x83
  // loses its top bit and gives 3. The byte at index 10 plays no part in this form.
  EXPECT_EQ(FullChunkTime(c), (ClockTime{24, 3, 31, 23, 30, 59}));
  ClockTime t{24, 3, 1, 0, 0, 0};
  ShortChunkTime(c, t);
  // The short form reads only hour, minute and second, from bytes 10, 9 and 8, and leaves the date
  // in t alone. The caller must therefore fill in the date first.
  EXPECT_EQ(t, (ClockTime{24, 3, 1, 12, 31, 23}));
  EXPECT_TRUE(IsValidClockTime({24, 3, 31, 23, 59, 59}));
  // Each value breaks exactly one field, just outside its range, so a missing check shows up on
  // its own.
  for (const ClockTime& bad : {ClockTime{24, 0, 1, 0, 0, 0}, ClockTime{24, 13, 1, 0, 0, 0}, ClockTime{24, 1, 0, 0, 0, 0},
                               ClockTime{24, 1, 32, 0, 0, 0}, ClockTime{24, 1, 1, 24, 0, 0}, ClockTime{24, 1, 1, 0, 60, 0},
                               ClockTime{24, 1, 1, 0, 0, 60}})
    EXPECT_FALSE(IsValidClockTime(bad));
  // Only differences are checked, so code using these seconds should not rely on a particular
  // starting point.
  EXPECT_EQ(ClockSeconds({24, 3, 15, 10, 20, 31}) - ClockSeconds({24, 3, 15, 10, 20, 30}), 1);
  EXPECT_EQ(ClockSeconds({24, 3, 16, 10, 20, 30}) - ClockSeconds({24, 3, 15, 10, 20, 30}), 86400);
}

}  // namespace
}  // namespace viruzudo
