/*
 * Converts text between device bytes and UTF-8 through the ini codec; FieldBytes picks refusal or
 * cutting by the field's TextCode.
 */
#include "devices/records/field_text.h"

#include "ini/text_codec.h"

namespace palomer::devices::records {

std::string ShownText(std::string_view field_bytes) { return platform::ini::DecodeText(field_bytes); }

std::optional<std::string> WholeBytes(std::string_view typed, std::size_t limit) {
  std::string bytes = platform::ini::Utf8ToGbk(typed);
  // The limit counts GBK bytes, so five two-byte characters make 10 and fail a limit of 8.
  if (bytes.size() > limit || bytes.find('\0') != std::string::npos) {
    // Refused text may be a password, and freeing the string alone would not erase it.
    explicit_bzero(bytes.data(), bytes.size());
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> FieldBytes(std::string_view typed, const FieldInfo& field) {
  const auto limit = static_cast<std::size_t>(field.range_max);
  switch (field.text) {
    case TextCode::kWhole:
      return WholeBytes(typed, limit);
    case TextCode::kCut: {
      std::string bytes = platform::ini::Utf8ToGbk(typed);
      bytes.resize(platform::ini::GbkCutLength(bytes, limit));
      return bytes;
    }
    // Gives the same empty result as a refused text.
    case TextCode::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace palomer::devices::records
