// The rule every local user's password follows, whoever sets it (the first
// administrator, the password change, the user management page): at least
// six characters.
#pragma once

#include <string_view>

namespace palomer {

constexpr int kLeastPasswordLength = 6;

// The characters of a UTF-8 text (its bytes that begin a character).
constexpr int Utf8CharacterCount(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Whether `utf8` is long enough for a local user's password.
constexpr bool PasswordLongEnough(std::string_view utf8) {
  return Utf8CharacterCount(utf8) >= kLeastPasswordLength;
}

// A new password typed twice: null when it is taken, else the message of
// why not: `differs` when the repetition differs (letter case counts),
// `too_short` when it is too short.
constexpr const char* NewPasswordRefusal(std::string_view password, std::string_view repetition,
                                         const char* differs, const char* too_short) {
  if (password != repetition) return differs;
  if (!PasswordLongEnough(password)) return too_short;
  return nullptr;
}

}  // namespace palomer
