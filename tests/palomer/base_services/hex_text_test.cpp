/*
 * Expects a byte from every text: a missing second character counts as 0 ("7" is 0x70, 112), a
 * non-hex one repeats the first ("1G" is 0x11, 17).
 */
#include <gtest/gtest.h>

#include "base_services/hex_text.h"

namespace palomer {
namespace {

TEST(HexTextToByte, TwoCharacterTexts) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0a", 10}, {"FF", 255}, {"ff", 255}, {"G1", 1}, {"7", 112}, {"", 0}, {"1G", 17},
      {"00", 0},  {"A0", 160}, {"abc", 171}, {"zz", 0}, {"9-", 153},
  };
  for (const auto& c : cases) EXPECT_EQ(HexTextToByte(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace palomer
