/*
 * Parses text replies without copying them or needing a terminator. TextScanner moves a position
 * through a string_view; ScanAfter places a scanner behind a key, and the status and message size
 * readers build on both.
 */
#include "reply_text.h"

#include <climits>

namespace jwnet {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void TextScanner::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

bool TextScanner::Int(int* value) {
  SkipSpace();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  long long v = 0;
  const std::size_t first = p;
  while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') {
    v = v * 10 + (text_[p] - '0');
    // Checked after each digit, so v cannot overflow. One more than INT_MAX passes here because
    // "-2147483648" needs it; without the minus sign the range test below rejects it.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
    ++p;
  }
  if (p == first) return false;
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *value = static_cast<int>(v);
  pos_ = p;
  return true;
}

bool TextScanner::Token(std::size_t max_length, std::string* value) {
  SkipSpace();
  // A longer word is split, not refused: with a maximum of 3, "abcdef" gives "abc" and the next
  // call "def".
  std::size_t p = pos_;
  while (p < text_.size() && p - pos_ < max_length && !IsSpace(text_[p])) ++p;
  if (p == pos_) return false;
  value->assign(text_.substr(pos_, p - pos_));
  pos_ = p;
  return true;
}

std::optional<TextScanner> ScanAfter(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return TextScanner(text.substr(at + key.size()));
}

std::optional<int> ReadStatusCode(std::string_view reply, std::string_view protocol) {
  if (reply.substr(0, protocol.size()) != protocol) return std::nullopt;
  TextScanner s(reply.substr(protocol.size()));
  int code = 0;
  if (!s.Int(&code)) return std::nullopt;
  return code;
}

std::optional<std::size_t> HttpMessageSize(std::string_view text) {
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  // Keeps the last line's CRLF but cuts off the body, so an empty Content-Length cannot pick up
  // digits from there. For "HTTP/1.1 200 OK" and "Content-Length: 5", `end` is 34, the header size
  // 38 and the result 43.
  const std::string_view header = text.substr(0, end + 2);
  const std::size_t header_size = end + 4;
  auto length = ScanAfter(header, "\r\nContent-Length:");
  if (!length) return header_size;
  int body = 0;
  if (!length->Int(&body) || body < 0) return std::nullopt;
  return header_size + static_cast<std::size_t>(body);
}

}  // namespace jwnet
