#include "credentials.h"

namespace dvrsim {

std::string ScrambledPassword(const std::string& password, const std::string& key, std::uint8_t offset) {
  std::string out;
  if (key.empty()) return out;
  for (std::size_t i = 0; i < password.size(); ++i) {
    const auto mask = static_cast<std::uint8_t>(static_cast<std::uint8_t>(key[i % key.size()]) + offset);
    const auto b = static_cast<char>(static_cast<std::uint8_t>(password[i]) ^ mask);
    if (b != 0) out.push_back(b);
  }
  return out;
}

bool CredentialsAccepted(const DvrSimConfig& c, const std::string& user, const std::string& password) {
  if (user != c.user) return false;
  if (!c.password_scrambled_only) return password == c.password;
  return password == ScrambledPassword(c.password, c.scramble_key, c.scramble_offset);
}

}  // namespace dvrsim
