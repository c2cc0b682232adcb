/*
 * Parses digits-only text into a number within a range, giving nothing for any other text.
 */
#include "config/page/field_binding.h"

namespace palomer::config {

std::optional<std::int64_t> DecimalIn(const QString& text, std::int64_t min, std::int64_t max) {
  int max_digits = 1;
  // With max 65535 the limit is 5 digits: 00080 gives 80, 000080 is refused.
  for (std::int64_t top = max; top >= 10; top /= 10) ++max_digits;
  if (text.isEmpty() || text.size() > max_digits) return std::nullopt;
  std::int64_t value = 0;
  for (QChar c : text) {
    if (c < QChar('0') || c > QChar('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace palomer::config
