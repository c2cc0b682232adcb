/*
 * Applies a repeating XOR mask to a text, and loads the mask's key and offset from a profile,
 * keeping the default of what is missing or unusable.
 */
#include "base_services/password_decoder.h"

#include <cstdlib>
#include <cstring>

#include "ini/ini_profile.h"

namespace palomer {

std::string PasswordDEcoder::Transform(const char* text, const char* key, bool keep_zero) const {
  const std::size_t key_len = key ? std::strlen(key) : 0;
  if (key_len == 0) return std::string();
  std::string out;
  for (std::size_t i = 0; text && text[i] != '\0'; ++i) {
    const int key_byte = static_cast<signed char>(key[i % key_len]);
    // The sum keeps its low eight bits: 'q' (0x71) plus 0x80 gives 0xF1, which turns 'a' (0x61)
    // into 0x90.
    const auto mask = static_cast<unsigned char>(key_byte + offset_);
    const auto b = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ mask);
    if (b == 0 && !keep_zero) continue;
    out.push_back(static_cast<char>(b));
  }
  out.push_back('\0');
  return out;
}

ScramblerSettings LoadScramblerSettings(const std::string& profile_path) {
  ScramblerSettings s;
  char buf[64];
  if (platform::ini::GetPrivateProfileString("Scrambler", "Key", "", buf, sizeof(buf), profile_path) > 0)
    s.key = buf;
  if (platform::ini::GetPrivateProfileString("Scrambler", "Offset", "", buf, sizeof(buf), profile_path) > 0) {
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 0);
    // Base 0 also reads octal, so 010 means 8; trailing characters or a value out of range keep
    // the default.
    if (end && *end == '\0' && v >= 0 && v <= 255) s.offset = static_cast<std::uint8_t>(v);
  }
  return s;
}

}  // namespace palomer
