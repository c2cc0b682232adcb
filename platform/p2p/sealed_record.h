// Sealed records: after the greeting, every message of a session travels
// as one record, sealed with ChaCha20-Poly1305 under the key of its
// direction (session_keys.h):
//   0 u32 n   the length of the sealed message (kMinSealed..kMaxSealed)
//   4 n bytes the message (12-byte header and body), encrypted
//   4 + n     the 16-byte tag
// The nonce is the direction word (u32) and the record's counter (u64),
// both little-endian; the counter starts at 0 in each direction and is not
// sent: each end counts. The four length bytes are authenticated with the
// record. A record replayed, reordered, dropped or altered on the way
// therefore fails to open, and the session ends.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "session_keys.h"
#include "wire.h"

namespace p2p {

namespace detail {
struct FreeCipher {
  void operator()(EVP_CIPHER_CTX* c) const;
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, FreeCipher>;
}  // namespace detail

// Seals the messages one end sends (one thread at a time).
class RecordSealer {
 public:
  RecordSealer(const SessionKey& key, uint32_t direction);
  // The record of one message; empty when sealing failed or the body is
  // larger than kMaxBody (the session must then end).
  std::vector<uint8_t> Seal(const Header& h, const void* body, std::size_t length);

 private:
  detail::CipherContext ctx_;
  const uint32_t direction_;
  uint64_t counter_ = 0;
  bool spent_ = false;
};

// Opens the records one end receives, in order.
class RecordOpener {
 public:
  RecordOpener(const SessionKey& key, uint32_t direction);
  // The next record: `head` its 4 length bytes, `sealed` the n + 16 bytes
  // after them. The message, or nothing when the record does not open as
  // the next one or holds no whole message; the session must then end.
  std::optional<Message> Open(const uint8_t* head, const uint8_t* sealed, std::size_t size);

 private:
  detail::CipherContext ctx_;
  const uint32_t direction_;
  uint64_t counter_ = 0;
  bool spent_ = false;
};

// The sealed length a record head announces, when it is within bounds.
std::optional<uint32_t> SealedLength(const uint8_t* head);
// One message from its plain bytes: a header and exactly the body it
// announces, at most kMaxBody.
std::optional<Message> ReadPlainMessage(const uint8_t* data, std::size_t size);

enum class RecordRead { kOk, kClosed, kTimeout, kBroken };
// Reads the next record from a socket within timeout_ms and opens it.
// kBroken: a length out of bounds (nothing read past it) or a record that
// did not open.
RecordRead ReadRecord(int fd, RecordOpener& opener, Message* out, int timeout_ms);
// Seals one message and sends it within timeout_ms.
bool SendRecord(int fd, RecordSealer& sealer, const Header& h, const void* body, std::size_t length,
                int timeout_ms);

}  // namespace p2p
