/*
 * Checks the text for byte counts in both styles, at the values where the rounding or the unit
 * changes.
 */
#include "base_services/size_text.h"

#include <gtest/gtest.h>

namespace palomer {
namespace {

TEST(SizeText, BothStyles) {
  // kShort rounds up to whole K, so 1025 gives 2K, and has no unit above M. kDrive counts in
  // powers of 1000 and picks the unit before rounding, hence 1000.0 MB for 999'999'999.
  const struct {
    std::uint64_t bytes;
    SizeStyle style;
    const char* text;
  } cases[] = {
      {0, SizeStyle::kShort, "0K"},
      {1, SizeStyle::kShort, "1K"},
      {1024, SizeStyle::kShort, "1K"},
      {1025, SizeStyle::kShort, "2K"},
      {(1u << 20) - 1, SizeStyle::kShort, "1024K"},
      {1u << 20, SizeStyle::kShort, "1.0M"},
      {3145728, SizeStyle::kShort, "3.0M"},
      {5ull << 30, SizeStyle::kShort, "5120.0M"},
      {0, SizeStyle::kDrive, "0.0 MB"},
      {1'000'000, SizeStyle::kDrive, "1.0 MB"},
      {999'999'999, SizeStyle::kDrive, "1000.0 MB"},
      {1'000'000'000, SizeStyle::kDrive, "1.0 GB"},
      {12'345'678'901, SizeStyle::kDrive, "12.3 GB"},
      {~std::uint64_t{0}, SizeStyle::kDrive, "18446744073.7 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes, c.style), c.text) << c.bytes;
}

}  // namespace
}  // namespace palomer
