// Bounded readers for the text replies of a device (HTTP and RTSP style).
// A reply is received into a buffer with room for a terminator and read as
// a string_view; every reader stays inside it, reads numbers with overflow
// checks and tokens up to a maximum length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jwnet {

// Reads values one after the other the way a scanf format with "%d" and
// "%Ns" does: each skips leading white space first.
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}
  // A decimal int with optional sign; false on no digits or overflow.
  bool Int(int* value);
  // 1..max_length characters up to the next white space.
  bool Token(std::size_t max_length, std::string* value);

 private:
  void SkipSpace();
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A scanner positioned just after the first `key` in `text`, or nothing
// when the key does not occur.
std::optional<TextScanner> ScanAfter(std::string_view text, std::string_view key);

// The status code of a reply starting with `protocol` and a blank
// ("HTTP/1.1 200 OK" gives 200), or nothing.
std::optional<int> ReadStatusCode(std::string_view reply, std::string_view protocol);

// The size of a whole HTTP-style message (header, blank line and the body
// its Content-Length announces, none when absent) once its header has
// come; nothing before that or when the Content-Length cannot be read.
std::optional<std::size_t> HttpMessageSize(std::string_view text);

}  // namespace jwnet
