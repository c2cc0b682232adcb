// The device's half of a session's security, written from the device's
// side of PROTOCOL.md and apart from the client's code, so that a
// misreading of the protocol on one side shows up against the other:
// - the greeting: an X25519 key pair and a nonce per session, the
//   transcript of both greetings and the two direction keys derived from
//   the shared secret;
// - the channel proofs: the client's checked in constant time, the
//   device's own given back, both keyed with a hash of the password and
//   bound to the transcript;
// - the sealed records: ChaCha20-Poly1305 with a counter nonce per
//   direction; the first record that does not open as the next one ends
//   the session.
// Sealing runs under the session's send lock, opening on its reader thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace p2p {

class DeviceCrypto {
 public:
  using Bytes = std::vector<uint8_t>;
  using Mac = std::array<uint8_t, 32>;

  // Answers the client's greeting (the connect body: uid[21], public key
  // [32]): the hello body (nonce[16], the device's public key[32]), with
  // the session's keys agreed. Nothing when the greeting is unusable.
  std::optional<Bytes> Answer(const Bytes& connect_body);
  bool ready() const { return ready_; }

  // What a channel's proofs cover besides the transcript.
  struct ProofFields {
    const uint8_t* client_nonce = nullptr;  // 16 bytes
    uint16_t channel = 0;
    uint32_t number = 0;
    const uint8_t* account_field = nullptr;  // 32 bytes as they came
  };
  bool ClientProofHolds(std::string_view password, const ProofFields& f, const uint8_t* proof) const;
  Mac DeviceProof(std::string_view password, const ProofFields& f) const;

  // The record of one whole message (header and body); empty when it
  // cannot be sealed (the session then ends).
  Bytes Seal(const Bytes& message);

  enum class Got { kMessage, kClosed, kTimeout, kBroken };
  // Reads the client's next record within timeout_ms and opens it:
  // kMessage and the message's plain bytes (a header and exactly its
  // body), or kBroken for a length out of bounds, a record that does not
  // open, or one that holds no whole message.
  Got Receive(int fd, Bytes* message, int timeout_ms);

 private:
  Mac Proof(bool client_side, std::string_view password, const ProofFields& f) const;

  bool ready_ = false;
  Mac transcript_{};
  Mac to_client_{};
  Mac from_client_{};
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  bool broken_ = false;
};

}  // namespace p2p
