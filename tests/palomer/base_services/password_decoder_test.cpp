/*
 * Checks the password scrambler, which XORs each text byte with a mask made of a key byte plus an
 * offset, and the loading of its key and offset from a profile. Encode and Decode apply the same
 * masks and differ only where a result byte is zero.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base_services/password_decoder.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

// Takes numbers so that expected results can hold zero bytes, which would cut a plain C string
// short.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

struct ScrambleCase {
  const char* name;
  std::string text;
  const char* key;
  std::uint8_t offset;
  std::string encoded;
  std::string decoded;
};

// Results end with a zero byte, even for an empty text, but a null or empty key gives no bytes at
// all. A dropped byte still uses up its mask: in "byte equals mask" 0x42 meets the third mask,
// 0xEF.
TEST(PasswordDEcoder, TransformTable) {
  // Masks with key "qmorad" and offset 0x80: F1 ED EF F2 E1 E4.
  const ScrambleCase cases[] = {
      {"empty key", "secret", "", 0x80, "", ""},
      {"null key", "secret", nullptr, 0x80, "", ""},
      {"empty text", "", "qmorad", 0x80, Bytes({0}), Bytes({0})},
      {"plain", "123", "qmorad", 0x80, Bytes({0x31 ^ 0xF1, 0x32 ^ 0xED, 0x33 ^ 0xEF, 0}),
       Bytes({0x31 ^ 0xF1, 0x32 ^ 0xED, 0x33 ^ 0xEF, 0})},
      {"key wraps at byte 6", "aaaaaaa", "qmorad", 0x80,
       Bytes({0x61 ^ 0xF1, 0x61 ^ 0xED, 0x61 ^ 0xEF, 0x61 ^ 0xF2, 0x61 ^ 0xE1, 0x61 ^ 0xE4, 0x61 ^ 0xF1, 0}),
       Bytes({0x61 ^ 0xF1, 0x61 ^ 0xED, 0x61 ^ 0xEF, 0x61 ^ 0xF2, 0x61 ^ 0xE1, 0x61 ^ 0xE4, 0x61 ^ 0xF1, 0})},
      // A byte equal to its mask: Encode drops it, Decode keeps a zero.
      {"byte equals mask", Bytes({0x41, 0xED, 0x42}), "qmorad", 0x80,
       Bytes({0x41 ^ 0xF1, 0x42 ^ 0xEF, 0}), Bytes({0x41 ^ 0xF1, 0x00, 0x42 ^ 0xEF, 0})},
      // Offset 0: the mask is the key byte itself.
      {"offset zero", "qa", "qmorad", 0x00, Bytes({0x61 ^ 0x6D, 0}), Bytes({0, 0x61 ^ 0x6D, 0})},
      // Key bytes count as signed: 0xFF + 0x02 wraps to 0x01.
      {"signed key byte", "A", "\xFF", 0x02, Bytes({0x41 ^ 0x01, 0}), Bytes({0x41 ^ 0x01, 0})},
  };
  for (const auto& c : cases) {
    PasswordDEcoder d(c.offset);
    EXPECT_EQ(d.Encode(c.text.c_str(), c.key), c.encoded) << c.name;
    // Decode gets the plain text here, not Encode's result, so the two columns can be compared
    // byte by byte.
    EXPECT_EQ(d.Decode(c.text.c_str(), c.key), c.decoded) << c.name;
  }
}

TEST(PasswordDEcoder, RoundTripOfPrintableTexts) {
  PasswordDEcoder d;
  for (const char* t : {"admin", "888888", "Pass word!", "~`!@#$%^&*()_+{}|:\"<>?"}) {
    const std::string enc = d.Encode(t, "qmorad");
    // Going through c_str() cuts off the zero that Decode appends.
    EXPECT_EQ(std::string(d.Decode(enc.c_str(), "qmorad").c_str()), t);
  }
}

TEST(ScramblerSettings, ReadFromProfileWithDefaults) {
  const std::string dir = palomer::test::ScratchDir("scrambler");
  const ScramblerSettings none = LoadScramblerSettings(dir + "/missing.ini");
  EXPECT_EQ(none.key, "qmorad");
  EXPECT_EQ(none.offset, 0x80);
  std::ofstream(dir + "/p.ini") << "[Scrambler]\nKey=abcdef\nOffset=0x10\n";
  const ScramblerSettings s = LoadScramblerSettings(dir + "/p.ini");
  EXPECT_EQ(s.key, "abcdef");
  EXPECT_EQ(s.offset, 0x10);
  // 300 does not fit in one byte; it gives the default instead of wrapping to 44.
  std::ofstream(dir + "/bad.ini") << "[Scrambler]\nOffset=300\n";
  EXPECT_EQ(LoadScramblerSettings(dir + "/bad.ini").offset, 0x80);
}

}  // namespace
}  // namespace palomer
