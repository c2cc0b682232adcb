// The keys of one client session. The client greets the device with an
// ephemeral X25519 public key and the device answers with its own; both
// hash the two greetings into the session's transcript and derive one key
// for each direction from the shared secret (HKDF-SHA256, salted with the
// transcript). Nothing here proves who the device is: the password proofs
// of the channels (channel_auth.h) cover the transcript, so a party that
// swapped the keys in the middle fails the first channel it opens.
#pragma once

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "wire.h"

namespace p2p {

using PublicKey = std::array<uint8_t, kPublicKeySize>;
using Digest = std::array<uint8_t, 32>;
using SessionKey = std::array<uint8_t, 32>;

// An X25519 key pair made for one session.
class EphemeralKey {
 public:
  EphemeralKey();
  bool ok() const { return key_ != nullptr; }
  const PublicKey& public_key() const { return public_key_; }
  // The secret shared with the holder of `peer`; nothing when the peer's
  // key is unusable (a low-order point gives an all-zero secret).
  std::optional<SessionKey> Agree(const PublicKey& peer) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const;
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
  PublicKey public_key_{};
};

struct SessionKeys {
  Digest transcript{};
  SessionKey client_to_device{};
  SessionKey device_to_client{};
};

// SHA-256 over "p2p session 2\0", the connect body and the hello body.
Digest GreetingTranscript(const std::vector<uint8_t>& connect_body, const std::vector<uint8_t>& hello_body);
// The direction keys: HKDF-SHA256 (salt: the transcript) of the shared
// secret with the infos "p2p client to device" and "p2p device to client".
std::optional<SessionKeys> DeriveSessionKeys(const SessionKey& shared, const Digest& transcript);

}  // namespace p2p
