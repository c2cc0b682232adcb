#include "session_keys.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>

namespace p2p {
namespace {

constexpr char kTranscriptLabel[] = "p2p session 2";  // hashed with its terminator
constexpr char kClientToDeviceInfo[] = "p2p client to device";
constexpr char kDeviceToClientInfo[] = "p2p device to client";

bool Hkdf(const SessionKey& secret, const Digest& salt, const char* info, SessionKey* out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) return false;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(secret.data()),
                                        secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info), std::strlen(info)),
      OSSL_PARAM_construct_end(),
  };
  const bool ok = EVP_KDF_derive(ctx, out->data(), out->size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

}  // namespace

void EphemeralKey::Free::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }

EphemeralKey::EphemeralKey() {
  std::unique_ptr<EVP_PKEY, Free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  if (key == nullptr) return;
  std::size_t length = public_key_.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), public_key_.data(), &length) != 1 ||
      length != public_key_.size())
    return;
  key_ = std::move(key);
}

std::optional<SessionKey> EphemeralKey::Agree(const PublicKey& peer) const {
  if (key_ == nullptr) return std::nullopt;
  std::unique_ptr<EVP_PKEY, Free> theirs(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (theirs == nullptr) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_.get(), nullptr);
  if (ctx == nullptr) return std::nullopt;
  SessionKey shared{};
  std::size_t length = shared.size();
  const bool ok = EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, theirs.get()) == 1 &&
                  EVP_PKEY_derive(ctx, shared.data(), &length) == 1 && length == shared.size();
  EVP_PKEY_CTX_free(ctx);
  static const SessionKey kZero{};
  if (!ok || CRYPTO_memcmp(shared.data(), kZero.data(), shared.size()) == 0) return std::nullopt;
  return shared;
}

Digest GreetingTranscript(const std::vector<uint8_t>& connect_body, const std::vector<uint8_t>& hello_body) {
  Digest out{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int length = 0;
  if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1) {
    EVP_DigestUpdate(ctx, kTranscriptLabel, sizeof kTranscriptLabel);
    EVP_DigestUpdate(ctx, connect_body.data(), connect_body.size());
    EVP_DigestUpdate(ctx, hello_body.data(), hello_body.size());
    EVP_DigestFinal_ex(ctx, out.data(), &length);
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

std::optional<SessionKeys> DeriveSessionKeys(const SessionKey& shared, const Digest& transcript) {
  SessionKeys keys;
  keys.transcript = transcript;
  if (!Hkdf(shared, transcript, kClientToDeviceInfo, &keys.client_to_device) ||
      !Hkdf(shared, transcript, kDeviceToClientInfo, &keys.device_to_client))
    return std::nullopt;
  return keys;
}

}  // namespace p2p
