// Numbers read from a peer's text stay within their bound, also when the
// bound is smaller than a single digit.
#include <gtest/gtest.h>

#include "modules/vscp/dataproc/bounded_number.h"

namespace vscp {
namespace {

TEST(BoundedNumber, LeadingDecimalTable) {
  const struct {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"15", 3, std::nullopt},  {"5", 3, std::nullopt}, {"3", 3, 3},       {" 12x", 100, 12},
      {"", 10, 0},              {"abc", 10, 0},         {"0", 0, 0},       {"1", 0, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX}, {"18446744073709551616", UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingDecimal(c.text, c.max), c.expected) << c.text << " max " << c.max;
}

TEST(BoundedNumber, WordsInEachBase) {
  EXPECT_EQ(ParseUnsignedWord("0x1F", 100), 31u);
  EXPECT_EQ(ParseUnsignedWord("017", 100), 15u);
  EXPECT_EQ(ParseUnsignedWord("9", 8), std::nullopt);
  EXPECT_EQ(ParseUnsignedWord("0xF", 9), std::nullopt);
}

}  // namespace
}  // namespace vscp
