#include "ini/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform::ini {

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

namespace {

// Converts `bytes` between two character sets; at a sequence the target
// cannot take, `bad` appends its stand-in and returns how many input bytes
// to step over.
template <class Bad>
std::string Convert(const char* to, const char* from, std::string_view bytes, Bad bad) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  out.reserve(bytes.size() * 3 / 2 + 4);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buf[256];
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      const std::size_t skip = std::min(in_left, bad(std::string_view(in, in_left), out));
      in += skip;
      in_left -= skip;
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view bytes) {
  // Unknown or truncated sequence: replace one byte and go on.
  return Convert("UTF-8", "GBK", bytes, [](std::string_view, std::string& out) -> std::size_t {
    out.append("\xEF\xBF\xBD");
    return 1;
  });
}

std::string Utf8ToGbk(std::string_view utf8) {
  // A character GBK lacks, or broken UTF-8: one '?' for the whole character.
  return Convert("GBK", "UTF-8", utf8, [](std::string_view rest, std::string& out) -> std::size_t {
    out.push_back('?');
    std::size_t n = 1;
    while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    return n;
  });
}

std::size_t GbkCutLength(std::string_view gbk, std::size_t max_bytes) {
  std::size_t n = 0;
  while (n < gbk.size()) {
    const std::size_t len = static_cast<unsigned char>(gbk[n]) >= 0x81 ? 2 : 1;
    if (n + len > max_bytes || n + len > gbk.size()) break;
    n += len;
  }
  return n;
}

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return GbkToUtf8(bytes);
}

std::size_t Utf8CutLength(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace platform::ini
