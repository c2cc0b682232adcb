// Proof of the channel password on our peer-to-peer sessions. The device
// sends a random nonce when a session starts; opening a channel, the client
// sends its own nonce and an HMAC-SHA256 keyed with the password over both
// nonces, the channel id, the service number and the account. The device
// answers with its own proof over the same fields under another label, so
// each side knows the other holds the password. The password itself never
// travels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "wire.h"

namespace p2p {

using Nonce = std::array<uint8_t, kNonceSize>;
using Proof = std::array<uint8_t, kProofSize>;

// A nonce from the system's random source.
Nonce RandomNonce();

// What a proof covers.
struct ProofInput {
  Nonce device_nonce{};
  Nonce client_nonce{};
  uint16_t channel_id = 0;
  uint32_t number = 0;
  std::string_view account;
};

enum class ProofSide { kClient, kDevice };
Proof MakeProof(ProofSide side, std::string_view password, const ProofInput& in);
// Compares in constant time.
bool SameProof(const Proof& a, const Proof& b);

}  // namespace p2p
