#include "channel_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

namespace p2p {

Nonce RandomNonce() {
  Nonce n{};
  if (RAND_bytes(n.data(), static_cast<int>(n.size())) != 1) {
    // No system randomness: fall back to the OS device through the standard library.
    std::random_device rd;
    for (auto& b : n) b = static_cast<uint8_t>(rd());
  }
  return n;
}

Proof MakeProof(ProofSide side, std::string_view password, const ProofInput& in) {
  static constexpr char kClientLabel[] = "p2p channel client proof";
  static constexpr char kDeviceLabel[] = "p2p channel device proof";
  const char* label = side == ProofSide::kClient ? kClientLabel : kDeviceLabel;
  std::vector<uint8_t> msg(label, label + std::strlen(label) + 1);
  msg.insert(msg.end(), in.transcript.begin(), in.transcript.end());
  msg.insert(msg.end(), in.client_nonce.begin(), in.client_nonce.end());
  uint8_t fields[6 + kAccountField];
  Put16(fields, in.channel_id);
  Put32(fields + 2, in.number);
  PutText(fields + 6, kAccountField, in.account);
  msg.insert(msg.end(), fields, fields + sizeof fields);

  static constexpr char kKeyLabel[] = "p2p password";
  std::vector<uint8_t> keyed(kKeyLabel, kKeyLabel + sizeof kKeyLabel);
  keyed.insert(keyed.end(), password.begin(), password.end());
  Digest key{};
  SHA256(keyed.data(), keyed.size(), key.data());
  OPENSSL_cleanse(keyed.data(), keyed.size());

  Proof out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), out.data(), &len);
  OPENSSL_cleanse(key.data(), key.size());
  return out;
}

bool SameProof(const Proof& a, const Proof& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

}  // namespace p2p
