// Proof of the channel password on our peer-to-peer sessions, the client's
// side. Opening a channel, the client sends a random nonce and an
// HMAC-SHA256 keyed with a hash of the password over the session's
// transcript (both greetings with their public keys, session_keys.h), its
// nonce, the channel id, the service number and the account. The device
// answers with its own proof over the same fields under another label, so
// each side knows the other holds the password and saw the same keys: a
// party in the middle that swapped them cannot answer. The password itself
// never travels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "session_keys.h"
#include "wire.h"

namespace p2p {

using Nonce = std::array<uint8_t, kNonceSize>;
using Proof = std::array<uint8_t, kProofSize>;

// A nonce from the system's random source.
Nonce RandomNonce();

// What a proof covers.
struct ProofInput {
  Digest transcript{};
  Nonce client_nonce{};
  uint16_t channel_id = 0;
  uint32_t number = 0;
  std::string_view account;
};

enum class ProofSide { kClient, kDevice };
// The proof's key is SHA-256 over "p2p password\0" and the password.
Proof MakeProof(ProofSide side, std::string_view password, const ProofInput& in);
// Compares in constant time.
bool SameProof(const Proof& a, const Proof& b);

}  // namespace p2p
