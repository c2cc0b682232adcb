#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (Blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (Blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return FindNoCase(text, needle) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FindNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::optional<std::string_view> HeaderValue(std::string_view text, std::string_view name) {
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(line, end - line);
    if (StartsWithNoCase(l, name)) {
      std::string_view rest = l.substr(name.size());
      while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
      if (!rest.empty() && rest.front() == ':') return Trim(rest.substr(1));
    }
    line = end + 1;
  }
  return std::nullopt;
}

std::optional<uint32_t> ParseLeadingNumber(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  uint64_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    if (value > UINT32_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<std::string> SessionIdentifier(std::string_view value, std::size_t max_length) {
  while (!value.empty() && Blank(value.front())) value.remove_prefix(1);
  std::size_t n = 0;
  while (n < value.size() && value[n] != ';' && !Blank(value[n]) && value[n] != '\r' &&
         value[n] != '\n') {
    ++n;
  }
  if (n == 0 || n > max_length) return std::nullopt;
  return std::string(value.substr(0, n));
}

std::optional<uint32_t> SessionTimeout(std::string_view value) {
  for (std::size_t semicolon = value.find(';'); semicolon != std::string_view::npos;
       semicolon = value.find(';', semicolon + 1)) {
    std::string_view parameter = value.substr(semicolon + 1);
    while (!parameter.empty() && Blank(parameter.front())) parameter.remove_prefix(1);
    if (StartsWithNoCase(parameter, "timeout=")) return ParseLeadingNumber(parameter.substr(8));
  }
  return std::nullopt;
}

std::optional<int> StatusCode(std::string_view reply) {
  const std::size_t eol = reply.find('\n');
  std::string_view first = reply.substr(0, eol);
  const std::size_t space = first.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = first.substr(space + 1);
  const auto number = ParseLeadingNumber(rest);
  if (!number || *number > 999) return std::nullopt;
  return static_cast<int>(*number);
}

}  // namespace jwnet::live
