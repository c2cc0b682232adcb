// Text decoding for files and device fields: UTF-8 when the bytes are valid
// UTF-8, otherwise GBK; and cutting UTF-8 at a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ini {

bool IsValidUtf8(std::string_view bytes);
// GBK bytes to UTF-8; a byte sequence GBK does not know becomes U+FFFD.
std::string GbkToUtf8(std::string_view bytes);
// Returns `bytes` as UTF-8: unchanged when valid UTF-8, else decoded as GBK.
std::string DecodeText(std::string_view bytes);
// UTF-8 text as GBK bytes (ASCII unchanged); a character GBK lacks becomes '?'.
std::string Utf8ToGbk(std::string_view utf8);
// The largest length <= max_bytes that does not split a GBK character.
std::size_t GbkCutLength(std::string_view gbk, std::size_t max_bytes);
// The largest length <= max_bytes that does not split a UTF-8 character.
std::size_t Utf8CutLength(std::string_view text, std::size_t max_bytes);

}  // namespace platform::ini
