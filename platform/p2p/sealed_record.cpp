#include "sealed_record.h"

#include <openssl/evp.h>

#include <chrono>
#include <limits>

#include "net.h"

namespace p2p {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kNonceBytes = 12;

std::array<uint8_t, kNonceBytes> RecordNonce(uint32_t direction, uint64_t counter) {
  std::array<uint8_t, kNonceBytes> n{};
  Put32(n.data(), direction);
  Put32(n.data() + 4, static_cast<uint32_t>(counter));
  Put32(n.data() + 8, static_cast<uint32_t>(counter >> 32));
  return n;
}

detail::CipherContext KeyedContext(const SessionKey& key, bool encrypt) {
  detail::CipherContext ctx(EVP_CIPHER_CTX_new());
  if (ctx == nullptr) return ctx;
  if (EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) !=
      1)
    ctx.reset();
  return ctx;
}

int LeftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void detail::FreeCipher::operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }

std::optional<uint32_t> SealedLength(const uint8_t* head) {
  const uint32_t n = Get32(head);
  if (n < kMinSealed || n > kMaxSealed) return std::nullopt;
  return n;
}

std::optional<Message> ReadPlainMessage(const uint8_t* data, std::size_t size) {
  if (size < kHeaderSize || size - kHeaderSize > kMaxBody) return std::nullopt;
  Message m;
  m.header = ReadHeader(data);
  if (m.header.length != size - kHeaderSize) return std::nullopt;
  m.body.assign(data + kHeaderSize, data + size);
  return m;
}

RecordSealer::RecordSealer(const SessionKey& key, uint32_t direction)
    : ctx_(KeyedContext(key, true)), direction_(direction) {}

std::vector<uint8_t> RecordSealer::Seal(const Header& h, const void* body, std::size_t length) {
  if (ctx_ == nullptr || spent_ || length > kMaxBody || (length > 0 && body == nullptr)) return {};
  const std::size_t n = kHeaderSize + length;
  std::vector<uint8_t> plain = Encode(h, body, length);
  std::vector<uint8_t> record(kRecordHead + n + kTagSize);
  Put32(record.data(), static_cast<uint32_t>(n));
  const auto nonce = RecordNonce(direction_, counter_);
  int out = 0;
  bool ok =
      EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce.data()) == 1 &&
      EVP_EncryptUpdate(ctx_.get(), nullptr, &out, record.data(), kRecordHead) == 1 &&
      EVP_EncryptUpdate(ctx_.get(), record.data() + kRecordHead, &out, plain.data(), static_cast<int>(n)) ==
          1 &&
      out == static_cast<int>(n) &&
      EVP_EncryptFinal_ex(ctx_.get(), record.data() + kRecordHead + n, &out) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, record.data() + kRecordHead + n) == 1;
  OPENSSL_cleanse(plain.data(), plain.size());
  // A failed seal or a counter about to repeat ends this sealer for good.
  if (!ok || counter_ == std::numeric_limits<uint64_t>::max()) {
    spent_ = true;
    if (!ok) return {};
  }
  ++counter_;
  return record;
}

RecordOpener::RecordOpener(const SessionKey& key, uint32_t direction)
    : ctx_(KeyedContext(key, false)), direction_(direction) {}

std::optional<Message> RecordOpener::Open(const uint8_t* head, const uint8_t* sealed, std::size_t size) {
  if (ctx_ == nullptr || spent_) return std::nullopt;
  const auto n = SealedLength(head);
  if (!n || size != *n + kTagSize) {
    spent_ = true;
    return std::nullopt;
  }
  std::vector<uint8_t> plain(*n);
  const auto nonce = RecordNonce(direction_, counter_);
  int out = 0;
  uint8_t tag[kTagSize];
  std::copy(sealed + *n, sealed + *n + kTagSize, tag);
  const bool ok = EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce.data()) == 1 &&
                  EVP_DecryptUpdate(ctx_.get(), nullptr, &out, head, kRecordHead) == 1 &&
                  EVP_DecryptUpdate(ctx_.get(), plain.data(), &out, sealed, static_cast<int>(*n)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, tag) == 1 &&
                  EVP_DecryptFinal_ex(ctx_.get(), plain.data() + out, &out) == 1;
  // Whatever fails, nothing after it is taken from this session.
  if (!ok || counter_ == std::numeric_limits<uint64_t>::max()) spent_ = true;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  ++counter_;
  auto m = ReadPlainMessage(plain.data(), plain.size());
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!m) spent_ = true;
  return m;
}

RecordRead ReadRecord(int fd, RecordOpener& opener, Message* out, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t head[kRecordHead];
  auto status = [](net::Read r) {
    switch (r) {
      case net::Read::kClosed:
        return RecordRead::kClosed;
      case net::Read::kTimeout:
        return RecordRead::kTimeout;
      default:
        return RecordRead::kBroken;
    }
  };
  net::Read r = net::ReadExact(fd, head, sizeof head, timeout_ms);
  if (r != net::Read::kOk) return status(r);
  const auto n = SealedLength(head);
  if (!n) return RecordRead::kBroken;
  std::vector<uint8_t> sealed(*n + kTagSize);
  r = net::ReadExact(fd, sealed.data(), sealed.size(), LeftMs(deadline));
  if (r != net::Read::kOk) return status(r);
  auto m = opener.Open(head, sealed.data(), sealed.size());
  if (!m) return RecordRead::kBroken;
  *out = std::move(*m);
  return RecordRead::kOk;
}

bool SendRecord(int fd, RecordSealer& sealer, const Header& h, const void* body, std::size_t length,
                int timeout_ms) {
  const auto record = sealer.Seal(h, body, length);
  return !record.empty() && net::SendAll(fd, record.data(), record.size(), timeout_ms);
}

}  // namespace p2p
