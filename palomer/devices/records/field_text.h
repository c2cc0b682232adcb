// Texts of device text fields as people see and type them: a field's bytes
// are shown as UTF-8 when they are valid UTF-8 and as GBK otherwise; a typed
// text goes into a field in the device's code page (GBK), as the field's
// table row says (TextCode): refused when longer than the field's limit, or
// cut at a character boundary to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devices/records/record_codec.h"

namespace palomer::devices::records {

// The text a field's bytes (up to its first zero) stand for, as UTF-8.
std::string ShownText(std::string_view field_bytes);
template <std::size_t W>
std::string ShownText(const TextField<W>& field) {
  return ShownText(field.View());
}

// The device bytes of a typed UTF-8 text for `field`; nothing when the field
// refuses it (kWhole: longer than its limit, or with a zero byte).
std::optional<std::string> FieldBytes(std::string_view typed, const FieldInfo& field);

// The device bytes of a typed text, refused when longer than `limit` bytes
// or holding a zero byte (the rule of kWhole fields).
std::optional<std::string> WholeBytes(std::string_view typed, std::size_t limit);

}  // namespace palomer::devices::records
