// The table-driven record codec on a record made for the test: little-endian
// integers of every width at their offsets, repeated fields with a stride,
// texts kept whole, nested records carrying what their fields leave out;
// bytes no field covers go back as read; the text rules of typed texts.
#include "devices/records/record_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/records/field_text.h"

namespace palomer::devices::records {
namespace {

struct Entry : Record<8> {
  std::uint8_t state = 0;
  std::array<std::uint8_t, 2> pair{};
};

struct Sample : Record<64> {
  std::uint8_t flag = 0;
  std::int16_t level = 0;
  std::uint32_t word = 0;
  std::array<std::int32_t, 3> spaced{};
  std::uint64_t big = 0;
  TextField<6> name;
  std::array<Entry, 2> entries{};
};

}  // namespace

template <>
struct Layout<Entry> {
  static constexpr auto kFields =
      Table<Entry>(Int<&Entry::state>("state", 1, 1).In(0, 2), Int<&Entry::pair>("pair", 4, 1));
};

template <>
struct Layout<Sample> {
  static constexpr auto kFields =
      Table<Sample>(Int<&Sample::flag>("flag", 0, 1).In(0, 1), Int<&Sample::level>("level", 2, 2),
                    Int<&Sample::word>("word", 4, 4), Int<&Sample::spaced>("spaced", 8, 4).Every(8),
                    Int<&Sample::big>("big", 32, 8), Text<&Sample::name>("name", 40, 6, TextCode::kWhole, 5),
                    Nested<&Sample::entries>("entries", 48, 8));
};

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every byte different, so that a byte taken from the wrong place shows.
Bytes Pattern() {
  Bytes b(64);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x80 + i);
  return b;
}

Bytes Encode(const Sample& s) {
  const auto a = Encoded(s);
  return Bytes(a.begin(), a.end());
}

TEST(RecordCodec, ReadsLittleEndianFieldsAtTheirOffsetsAndWritesTheSameBytesBack) {
  const Bytes image = Pattern();
  const Sample s = Decoded<Sample>(image);
  EXPECT_EQ(s.flag, 0x80);
  EXPECT_EQ(s.level, static_cast<std::int16_t>(0x8382));
  EXPECT_EQ(s.word, 0x87868584u);
  EXPECT_EQ(s.spaced[0], static_cast<std::int32_t>(0x8B8A8988u));
  EXPECT_EQ(s.spaced[2], static_cast<std::int32_t>(0x9B9A9998u));
  EXPECT_EQ(s.big, 0xA7A6A5A4A3A2A1A0ull);
  EXPECT_EQ(s.name.View(), std::string("\xA8\xA9\xAA\xAB\xAC\xAD"));  // a full field has no zero
  EXPECT_EQ(s.entries[1].state, 0xB9);
  EXPECT_EQ(s.entries[1].pair[1], 0xBD);
  EXPECT_EQ(Encode(s), image);
}

TEST(RecordCodec, AnEditChangesItsFieldAloneAndTextsKeepTheirWholeField) {
  const Bytes image = Pattern();
  Sample s = Decoded<Sample>(image);
  s.level = -2;
  s.spaced[1] = 7;
  s.name.Assign("ab");
  Bytes want = image;
  want[2] = 0xFE;
  want[3] = 0xFF;
  want[16] = 7;
  want[17] = want[18] = want[19] = 0;
  want[40] = 'a';
  want[41] = 'b';
  for (std::size_t i = 42; i < 46; ++i) want[i] = 0;
  EXPECT_EQ(Encode(s), want);
  EXPECT_EQ(Decoded<Sample>(want).name.View(), "ab");

  // A text with bytes after its zero keeps them until the text changes.
  Bytes tail = image;
  tail[42] = 0;
  EXPECT_EQ(Encode(Decoded<Sample>(tail)), tail);
}

TEST(RecordCodec, NestedRecordsCarryWhatTheirFieldsLeaveOut) {
  Sample s = Decoded<Sample>(Pattern());
  s.entries[0] = s.entries[1];
  s.entries[1] = Entry{};
  s.entries[1].state = 2;
  const Bytes out = Encode(s);
  const Bytes in = Pattern();
  EXPECT_TRUE(std::equal(out.begin() + 48, out.begin() + 56, in.begin() + 56));
  EXPECT_EQ(Bytes(out.begin() + 56, out.end()), Bytes({0, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(RecordCodec, TheTableSaysWhatEachFieldIs) {
  constexpr const FieldInfo& spaced = InfoOf<&Sample::spaced>();
  EXPECT_EQ(spaced.name, "spaced");
  EXPECT_EQ(spaced.offset, 8u);
  EXPECT_EQ(spaced.width, 4u);
  EXPECT_EQ(spaced.count, 3u);
  EXPECT_EQ(spaced.stride, 8u);
  EXPECT_EQ(spaced.kind, Kind::kSigned);
  EXPECT_EQ(spaced.End(), 28u);
  constexpr const FieldInfo& flag = InfoOf<&Sample::flag>();
  EXPECT_EQ(flag.kind, Kind::kUnsigned);
  EXPECT_TRUE(flag.InRange(1));
  EXPECT_FALSE(flag.InRange(2));
  constexpr const FieldInfo& name = InfoOf<&Sample::name>();
  EXPECT_EQ(name.kind, Kind::kText);
  EXPECT_EQ(name.text, TextCode::kWhole);
  EXPECT_EQ(name.range_max, 5);
  EXPECT_EQ(InfoOf<&Sample::entries>().kind, Kind::kRecord);
}

TEST(RecordCodec, ShortBuffersAreRefused) {
  Sample s;
  s.word = 9;
  const Bytes short_image(63, 1);
  EXPECT_FALSE(Decode(short_image, s));
  EXPECT_EQ(s.word, 9u);
  Bytes out(63, 5);
  EXPECT_FALSE(Encode(s, out));
  EXPECT_EQ(out, Bytes(63, 5));
}

TEST(RecordCodec, TypedTextsGoIntoFieldsAsTheirTableRowSays) {
  FieldInfo whole;
  whole.kind = Kind::kText;
  whole.width = 6;
  whole.range_max = 5;
  whole.text = TextCode::kWhole;
  EXPECT_EQ(FieldBytes("abcde", whole).value_or("-"), "abcde");
  EXPECT_FALSE(FieldBytes("abcdef", whole));
  EXPECT_EQ(FieldBytes("\xE4\xB8\xBB", whole).value_or("-"), "\xD6\xF7");  // one character, two GBK bytes
  EXPECT_FALSE(FieldBytes("\xE4\xB8\xBB\xE4\xB8\xBB\xE4\xB8\xBB", whole));
  EXPECT_FALSE(FieldBytes(std::string("a\0b", 3), whole));

  FieldInfo cut = whole;
  cut.text = TextCode::kCut;
  // Never a character cut in two: 3 characters of 2 bytes into 5 bytes.
  EXPECT_EQ(FieldBytes("\xE4\xB8\xBB\xE4\xB8\xBB\xE4\xB8\xBB", cut).value_or("-"), "\xD6\xF7\xD6\xF7");
  EXPECT_EQ(FieldBytes("abcdefg", cut).value_or("-"), "abcde");

  EXPECT_EQ(ShownText(std::string_view("\xD6\xF7")), "\xE4\xB8\xBB");      // GBK
  EXPECT_EQ(ShownText(std::string_view("\xE4\xB8\xBB")), "\xE4\xB8\xBB");  // UTF-8 as it is
}

}  // namespace
}  // namespace palomer::devices::records
