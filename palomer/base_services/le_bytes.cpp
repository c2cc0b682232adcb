/*
 * Zeroes a fixed text field before copying the cut text, so no old bytes stay behind it.
 */
#include "base_services/le_bytes.h"

#include "ini/text_codec.h"

namespace palomer::le {

void SetText(char* field, std::size_t n, const std::string& text) {
  if (n == 0) return;
  std::memset(field, 0, n);
  const std::size_t len = platform::ini::Utf8CutLength(text, n - 1);
  std::memcpy(field, text.data(), len);
}

}  // namespace palomer::le
