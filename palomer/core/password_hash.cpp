#include "core/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace palomer {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;

std::string Base64(const unsigned char* data, int size) {
  std::string out(static_cast<std::size_t>(4 * ((size + 2) / 3)) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, size);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool Unbase64(const std::string& text, std::vector<unsigned char>* out, int expect) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::vector<unsigned char> buf(text.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  int pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  if (n - pad != expect) return false;
  out->assign(buf.begin(), buf.begin() + expect);
  return true;
}

bool Derive(const std::string& password, const unsigned char* salt, int iterations, unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, kSaltBytes, iterations,
                           EVP_sha256(), kHashBytes, out) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) return std::string();
  unsigned char salt[kSaltBytes];
  unsigned char hash[kHashBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1 || !Derive(password, salt, iterations, hash)) return std::string();
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Base64(salt, kSaltBytes) + "$" +
         Base64(hash, kHashBytes);
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
  // scheme $ iterations $ salt $ hash
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto d = stored.find('$', start);
    parts.push_back(stored.substr(start, d == std::string::npos ? std::string::npos : d - start));
    if (d == std::string::npos) break;
    start = d + 1;
  }
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  if (parts[1].empty() || parts[1].size() > 8 || parts[1].find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int iterations = std::atoi(parts[1].c_str());
  if (iterations < 1 || iterations > kMaxIterations) return false;
  std::vector<unsigned char> salt, expect;
  if (!Unbase64(parts[2], &salt, kSaltBytes) || !Unbase64(parts[3], &expect, kHashBytes)) return false;
  unsigned char got[kHashBytes];
  if (!Derive(password, salt.data(), iterations, got)) return false;
  return CRYPTO_memcmp(got, expect.data(), kHashBytes) == 0;
}

}  // namespace palomer
