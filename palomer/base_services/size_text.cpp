/*
 * Formats a byte count as short text, choosing the unit and the rounding by style and size.
 */
#include "base_services/size_text.h"

#include <cstdio>

namespace palomer {

std::string SizeText(std::uint64_t bytes, SizeStyle style) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (style == SizeStyle::kDrive) {
    if (bytes >= 1'000'000'000)
      std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
    else
      std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  } else if (bytes < (std::uint64_t{1} << 20)) {
    // Adding 1023 rounds up: 1 byte gives 1K, 1025 give 2K, and 1048575 give 1024K.
    std::snprintf(text, sizeof text, "%lluK", static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else {
    std::snprintf(text, sizeof text, "%0.1fM", b / (1u << 20));
  }
  return text;
}

}  // namespace palomer
