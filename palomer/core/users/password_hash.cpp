// SHA-256's incremental interface lets an HMAC state be copied as a plain
// value, so the PBKDF2 loop below allocates nothing per iteration.
#define OPENSSL_API_COMPAT 10101

#include "core/users/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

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

// HMAC-SHA-256 with its key absorbed once into the inner and outer states.
class HmacSha256 {
 public:
  explicit HmacSha256(const std::string& key) {
    unsigned char block[SHA256_CBLOCK] = {};
    if (key.size() > SHA256_CBLOCK) {
      SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block);
    } else {
      std::memcpy(block, key.data(), key.size());
    }
    unsigned char pad[SHA256_CBLOCK];
    for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = block[i] ^ 0x36;
    SHA256_Init(&inner_);
    SHA256_Update(&inner_, pad, sizeof(pad));
    for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = block[i] ^ 0x5C;
    SHA256_Init(&outer_);
    SHA256_Update(&outer_, pad, sizeof(pad));
    OPENSSL_cleanse(block, sizeof(block));
    OPENSSL_cleanse(pad, sizeof(pad));
  }
  ~HmacSha256() {
    OPENSSL_cleanse(&inner_, sizeof(inner_));
    OPENSSL_cleanse(&outer_, sizeof(outer_));
  }
  void Mac(const unsigned char* a, std::size_t a_size, const unsigned char* b, std::size_t b_size,
           unsigned char* out) const {
    SHA256_CTX ctx = inner_;
    SHA256_Update(&ctx, a, a_size);
    if (b_size) SHA256_Update(&ctx, b, b_size);
    unsigned char inner_hash[SHA256_DIGEST_LENGTH];
    SHA256_Final(inner_hash, &ctx);
    ctx = outer_;
    SHA256_Update(&ctx, inner_hash, sizeof(inner_hash));
    SHA256_Final(out, &ctx);
  }

 private:
  SHA256_CTX inner_;
  SHA256_CTX outer_;
};

}  // namespace

bool Pbkdf2Sha256(const std::string& password, const unsigned char* salt, std::size_t salt_size, int iterations,
                  unsigned char* out) {
  if (iterations < 1 || (!salt && salt_size)) return false;
  const HmacSha256 hmac(password);
  const unsigned char block_index[4] = {0, 0, 0, 1};  // one 32-byte block
  unsigned char u[SHA256_DIGEST_LENGTH];
  hmac.Mac(salt, salt_size, block_index, sizeof(block_index), u);
  std::memcpy(out, u, sizeof(u));
  for (int i = 1; i < iterations; ++i) {
    hmac.Mac(u, sizeof(u), nullptr, 0, u);
    for (std::size_t k = 0; k < sizeof(u); ++k) out[k] ^= u[k];
  }
  OPENSSL_cleanse(u, sizeof(u));
  return true;
}

namespace {

bool Derive(const std::string& password, const unsigned char* salt, int iterations, unsigned char* out) {
  return Pbkdf2Sha256(password, salt, kSaltBytes, iterations, out);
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
