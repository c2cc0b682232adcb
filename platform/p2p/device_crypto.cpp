#include "device_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "net.h"

namespace p2p {
namespace {

// Layout of the greetings and records, from the device's side.
constexpr std::size_t kUidBytes = 21;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 16;
constexpr std::size_t kConnectBytes = kUidBytes + kKeyBytes;
constexpr std::size_t kHeadBytes = 12;
constexpr uint32_t kLargestBody = (1u << 20) + 64;
constexpr std::size_t kTag = 16;
constexpr uint32_t kFromClient = 1;
constexpr uint32_t kToClient = 2;

using Mac = DeviceCrypto::Mac;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void SetLe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Mac HmacSha256(const uint8_t* key, std::size_t key_size, const std::vector<uint8_t>& data) {
  Mac out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key, static_cast<int>(key_size), data.data(), data.size(), out.data(), &len);
  return out;
}

// HKDF-SHA256 for one 32-byte output: extract with the salt, expand once.
Mac DeriveKey(const Mac& salt, const Mac& secret, const char* info) {
  const Mac prk = HmacSha256(salt.data(), salt.size(), std::vector<uint8_t>(secret.begin(), secret.end()));
  std::vector<uint8_t> t(info, info + std::strlen(info));
  t.push_back(1);
  return HmacSha256(prk.data(), prk.size(), t);
}

std::array<uint8_t, 12> NonceFor(uint32_t direction, uint64_t counter) {
  std::array<uint8_t, 12> n{};
  SetLe(n.data(), direction, 4);
  SetLe(n.data() + 4, counter, 8);
  return n;
}

// One ChaCha20-Poly1305 operation; `in` and `out` of `size` bytes, the
// tag written (sealing) or checked (opening).
bool Chacha(bool seal, const Mac& key, const std::array<uint8_t, 12>& nonce, const uint8_t* aad,
            std::size_t aad_size, const uint8_t* in, std::size_t size, uint8_t* out, uint8_t* tag) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> c(EVP_CIPHER_CTX_new());
  if (c == nullptr) return false;
  int n = 0;
  if (EVP_CipherInit_ex(c.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data(), seal ? 1 : 0) !=
      1)
    return false;
  if (!seal && EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, kTag, tag) != 1) return false;
  if (EVP_CipherUpdate(c.get(), nullptr, &n, aad, static_cast<int>(aad_size)) != 1) return false;
  if (size > 0 && EVP_CipherUpdate(c.get(), out, &n, in, static_cast<int>(size)) != 1) return false;
  if (EVP_CipherFinal_ex(c.get(), out + size, &n) != 1) return false;
  return !seal || EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_GET_TAG, kTag, tag) == 1;
}

}  // namespace

std::optional<DeviceCrypto::Bytes> DeviceCrypto::Answer(const Bytes& connect_body) {
  if (ready_ || connect_body.size() != kConnectBytes) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> gen(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (gen == nullptr || EVP_PKEY_keygen_init(gen.get()) != 1 || EVP_PKEY_keygen(gen.get(), &raw) != 1)
    return std::nullopt;
  std::unique_ptr<EVP_PKEY, PkeyFree> mine(raw);
  std::unique_ptr<EVP_PKEY, PkeyFree> theirs(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, connect_body.data() + kUidBytes, kKeyBytes));
  if (theirs == nullptr) return std::nullopt;

  Bytes hello(kNonceBytes + kKeyBytes);
  std::size_t key_size = kKeyBytes;
  if (RAND_bytes(hello.data(), kNonceBytes) != 1 ||
      EVP_PKEY_get_raw_public_key(mine.get(), hello.data() + kNonceBytes, &key_size) != 1 ||
      key_size != kKeyBytes)
    return std::nullopt;

  Mac secret{};
  std::size_t secret_size = secret.size();
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> agree(EVP_PKEY_CTX_new(mine.get(), nullptr));
  if (agree == nullptr || EVP_PKEY_derive_init(agree.get()) != 1 ||
      EVP_PKEY_derive_set_peer(agree.get(), theirs.get()) != 1 ||
      EVP_PKEY_derive(agree.get(), secret.data(), &secret_size) != 1 || secret_size != secret.size())
    return std::nullopt;
  uint8_t any = 0;
  for (uint8_t b : secret) any |= b;
  if (any == 0) return std::nullopt;  // the client sent a key that agrees on nothing

  // The transcript: both greetings as they travelled.
  static constexpr char kLabel[] = "p2p session 2";
  Bytes both(kLabel, kLabel + sizeof kLabel);
  both.insert(both.end(), connect_body.begin(), connect_body.end());
  both.insert(both.end(), hello.begin(), hello.end());
  unsigned int digest_size = 0;
  if (EVP_Digest(both.data(), both.size(), transcript_.data(), &digest_size, EVP_sha256(), nullptr) != 1)
    return std::nullopt;
  from_client_ = DeriveKey(transcript_, secret, "p2p client to device");
  to_client_ = DeriveKey(transcript_, secret, "p2p device to client");
  OPENSSL_cleanse(secret.data(), secret.size());
  ready_ = true;
  return hello;
}

Mac DeviceCrypto::Proof(bool client_side, std::string_view password, const ProofFields& f) const {
  static constexpr char kKeyLabel[] = "p2p password";
  Bytes keyed(kKeyLabel, kKeyLabel + sizeof kKeyLabel);
  keyed.insert(keyed.end(), password.begin(), password.end());
  Mac key{};
  unsigned int key_size = 0;
  EVP_Digest(keyed.data(), keyed.size(), key.data(), &key_size, EVP_sha256(), nullptr);
  OPENSSL_cleanse(keyed.data(), keyed.size());

  const char* label = client_side ? "p2p channel client proof" : "p2p channel device proof";
  Bytes covered(label, label + std::strlen(label) + 1);
  covered.insert(covered.end(), transcript_.begin(), transcript_.end());
  covered.insert(covered.end(), f.client_nonce, f.client_nonce + 16);
  uint8_t numbers[6];
  SetLe(numbers, f.channel, 2);
  SetLe(numbers + 2, f.number, 4);
  covered.insert(covered.end(), numbers, numbers + sizeof numbers);
  covered.insert(covered.end(), f.account_field, f.account_field + 32);
  const Mac mac = HmacSha256(key.data(), key.size(), covered);
  OPENSSL_cleanse(key.data(), key.size());
  return mac;
}

bool DeviceCrypto::ClientProofHolds(std::string_view password, const ProofFields& f,
                                    const uint8_t* proof) const {
  if (!ready_) return false;
  const Mac expected = Proof(true, password, f);
  return CRYPTO_memcmp(expected.data(), proof, expected.size()) == 0;
}

Mac DeviceCrypto::DeviceProof(std::string_view password, const ProofFields& f) const {
  return Proof(false, password, f);
}

DeviceCrypto::Bytes DeviceCrypto::Seal(const Bytes& message) {
  if (!ready_ || message.size() < kHeadBytes || message.size() > kHeadBytes + kLargestBody ||
      sent_ == UINT64_MAX)
    return {};
  Bytes record(4 + message.size() + kTag);
  SetLe(record.data(), message.size(), 4);
  uint8_t* tag = record.data() + 4 + message.size();
  if (!Chacha(true, to_client_, NonceFor(kToClient, sent_), record.data(), 4, message.data(), message.size(),
              record.data() + 4, tag))
    return {};
  ++sent_;
  return record;
}

DeviceCrypto::Got DeviceCrypto::Receive(int fd, Bytes* message, int timeout_ms) {
  if (!ready_ || broken_) return Got::kBroken;
  auto got = [](net::Read r) {
    return r == net::Read::kClosed ? Got::kClosed : r == net::Read::kTimeout ? Got::kTimeout : Got::kBroken;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t head[4];
  net::Read r = net::ReadExact(fd, head, sizeof head, timeout_ms);
  if (r != net::Read::kOk) return got(r);
  const uint32_t n = Le32(head);
  if (n < kHeadBytes || n > kHeadBytes + kLargestBody) {
    broken_ = true;
    return Got::kBroken;
  }
  Bytes sealed(n + kTag);
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  r = net::ReadExact(fd, sealed.data(), sealed.size(), static_cast<int>(std::max<int64_t>(0, left.count())));
  if (r != net::Read::kOk) return got(r);
  Bytes plain(n);
  if (received_ == UINT64_MAX || !Chacha(false, from_client_, NonceFor(kFromClient, received_), head,
                                         sizeof head, sealed.data(), n, plain.data(), sealed.data() + n)) {
    broken_ = true;
    return Got::kBroken;
  }
  ++received_;
  // A whole message: the header's body length (at 8) says exactly what follows.
  if (Le32(plain.data() + 8) != n - kHeadBytes) {
    broken_ = true;
    return Got::kBroken;
  }
  *message = std::move(plain);
  return Got::kMessage;
}

}  // namespace p2p
