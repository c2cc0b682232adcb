// Bounded look-ups in the text of an RTSP or HTTP reply: case-insensitive
// search, header lines by name, numbers and the session identifier. Nothing
// here reads past the text it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jwnet::live {

// Position of `needle` in `text` ignoring ASCII case, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);
bool ContainsNoCase(std::string_view text, std::string_view needle);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The value of the first line that starts with `name` (ignoring case),
// optional blanks and ':'; leading and trailing blanks removed. Lines end in
// "\n" with an optional "\r".
std::optional<std::string_view> HeaderValue(std::string_view text, std::string_view name);

// A decimal number without sign at the start of `text` (after blanks), or
// nothing when there is none or it does not fit 32 bits.
std::optional<uint32_t> ParseLeadingNumber(std::string_view text);

// The session identifier of a "Session" header value: up to the first ';'
// or blank. Nothing when it is empty or longer than `max_length` (RTSP sets
// no limit: the default takes whatever an answer can hold).
std::optional<std::string> SessionIdentifier(std::string_view value, std::size_t max_length = SIZE_MAX);

// The "timeout" parameter of a "Session" header value ("id;timeout=60"),
// in seconds; nothing when it is not given or cannot be read.
std::optional<uint32_t> SessionTimeout(std::string_view value);

// The status number of a reply's first line ("RTSP/1.0 200 OK",
// "HTTP/1.1 401 Unauthorized"): the second word. Nothing when unreadable.
std::optional<int> StatusCode(std::string_view reply);

}  // namespace jwnet::live
