/*
 * Builds the fixed-size request packets: a header in mixed byte order, then the body, then zeros.
 * The two constructors differ only in the word at offset 8, which is either the next value of a
 * process-wide counter or an identifier the caller can share between requests. The packet wipes
 * itself on destruction.
 */
#include "vorevi/request_packet.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "vorevi/byte_order.h"
#include "vorevi/secure_clear.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kProtocolVersion = 1;
constexpr std::uint32_t kSequenceLimit = 10000;

// Leaves offset 8 unwritten; both callers fill it in, each in its own byte order.
void WriteFixedFields(std::uint8_t* out, std::uint32_t command, std::uint32_t declared_body) {
  PutBe32(out + 0, kProtocolVersion);
  PutBe32(out + 4, command);
  PutLe32(out + 12, 0);
  PutBe32(out + 16, static_cast<std::uint32_t>(kRequestHeaderSize) + declared_body);
}

}  // namespace

std::uint32_t NextSequenceWord() {
  static std::mutex lock;
  static std::uint32_t counter = 0;
  std::lock_guard<std::mutex> guard(lock);
  // Tested before use, so 10000 is still handed out: the counter then stands at 10001 and the next
  // call starts again at 0.
  if (counter > kSequenceLimit) counter = 0;
  return counter++;
}

void BuildRequestHeader(std::uint8_t* out, std::uint32_t command, std::uint32_t declared_body) {
  WriteFixedFields(out, command, declared_body);
  PutLe32(out + 8, NextSequenceWord());
}

void BuildRequestHeaderWithId(std::uint8_t* out, std::uint32_t command,
                              std::uint32_t declared_body, std::uint32_t* id) {
  WriteFixedFields(out, command, declared_body);
  std::uint32_t value = id != nullptr ? *id : 0;
  if (value == 0) {
    // A clock of 1700000123 gives 123.
    value = static_cast<std::uint32_t>(std::time(nullptr) % 100000);
    if (id != nullptr) *id = value;
  }
  PutBe32(out + 8, value);
}

RequestPacket::RequestPacket(std::uint32_t command, std::uint32_t declared_body,
                             std::span<const std::uint8_t> body) {
  // The declared length is written as given and not compared with the body: a talk request
  // declares 64 body bytes but passes 24, and the rest go out as zeros.
  BuildRequestHeader(bytes_.data(), command, declared_body);
  const std::size_t n = std::min(body.size(), kMaxRequestBody);
  std::copy_n(body.begin(), n, bytes_.begin() + kRequestHeaderSize);
}

RequestPacket::RequestPacket(std::uint32_t command, std::uint32_t declared_body,
                             std::span<const std::uint8_t> body, std::uint32_t* id) {
  BuildRequestHeaderWithId(bytes_.data(), command, declared_body, id);
  const std::size_t n = std::min(body.size(), kMaxRequestBody);
  std::copy_n(body.begin(), n, bytes_.begin() + kRequestHeaderSize);
}

RequestPacket::~RequestPacket() { Clear(); }

void RequestPacket::Clear() { SecureClear(bytes_.data(), bytes_.size()); }

}  // namespace vorevi
