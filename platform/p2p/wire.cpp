#include "wire.h"

#include <algorithm>
#include <cstring>

namespace p2p {

static_assert(kRegisterBody == kUidField + kIpField + 2 + 1);
static_assert(kEndpointBody == kIpField + 2 + 1);
static_assert(kOpenBody == 4 + kAccountField + kNonceSize + kProofSize + 4);

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string GetText(const uint8_t* p, std::size_t size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
  return std::string(reinterpret_cast<const char*>(p), end == nullptr ? size : static_cast<std::size_t>(end - p));
}

void PutText(uint8_t* p, std::size_t size, std::string_view text) {
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

bool ValidUid(std::string_view uid) {
  if (uid.empty() || uid.size() > kUidMax) return false;
  return std::all_of(uid.begin(), uid.end(), [](char c) { return c > ' ' && c < 127; });
}

void WriteHeader(uint8_t* out, const Header& h) {
  out[0] = static_cast<uint8_t>(h.type);
  out[1] = h.flags;
  Put16(out + 2, h.channel);
  Put32(out + 4, h.value);
  Put32(out + 8, h.length);
}

Header ReadHeader(const uint8_t* in) {
  Header h;
  h.type = static_cast<Msg>(in[0]);
  h.flags = in[1];
  h.channel = Get16(in + 2);
  h.value = Get32(in + 4);
  h.length = Get32(in + 8);
  return h;
}

std::vector<uint8_t> Encode(Header h, const void* body, std::size_t length) {
  std::vector<uint8_t> out(kHeaderSize + length);
  h.length = static_cast<uint32_t>(length);
  WriteHeader(out.data(), h);
  if (length > 0) std::memcpy(out.data() + kHeaderSize, body, length);
  return out;
}

namespace {

void PutEndpoint(uint8_t* p, const Endpoint& e) {
  PutText(p, kIpField, e.ip);
  Put16(p + kIpField, e.port);
  p[kIpField + 2] = e.flags;
}

Endpoint GetEndpoint(const uint8_t* p) {
  Endpoint e;
  e.ip = GetText(p, kIpField);
  e.port = Get16(p + kIpField);
  e.flags = p[kIpField + 2];
  return e;
}

}  // namespace

std::vector<uint8_t> RegisterBody(std::string_view uid, const Endpoint& e) {
  std::vector<uint8_t> b(kRegisterBody);
  PutText(b.data(), kUidField, uid);
  PutEndpoint(b.data() + kUidField, e);
  return b;
}

bool ReadRegisterBody(const std::vector<uint8_t>& body, std::string* uid, Endpoint* e) {
  if (body.size() != kRegisterBody) return false;
  *uid = GetText(body.data(), kUidField);
  *e = GetEndpoint(body.data() + kUidField);
  return ValidUid(*uid);
}

std::vector<uint8_t> EndpointBody(const Endpoint& e) {
  std::vector<uint8_t> b(kEndpointBody);
  PutEndpoint(b.data(), e);
  return b;
}

bool ReadEndpointBody(const std::vector<uint8_t>& body, Endpoint* e) {
  if (body.size() != kEndpointBody) return false;
  *e = GetEndpoint(body.data());
  return true;
}

std::vector<uint8_t> UidBody(std::string_view uid) {
  std::vector<uint8_t> b(kUidField);
  PutText(b.data(), kUidField, uid);
  return b;
}

std::optional<std::string> ReadUidBody(const std::vector<uint8_t>& body) {
  if (body.size() != kUidField) return std::nullopt;
  std::string uid = GetText(body.data(), kUidField);
  if (!ValidUid(uid)) return std::nullopt;
  return uid;
}

std::vector<uint8_t> ConnectBody(const ConnectRequest& r) {
  std::vector<uint8_t> b(kConnectBody);
  PutText(b.data(), kUidField, r.uid);
  std::memcpy(b.data() + kUidField, r.public_key.data(), kPublicKeySize);
  return b;
}

bool ReadConnectBody(const std::vector<uint8_t>& body, ConnectRequest* r) {
  if (body.size() != kConnectBody) return false;
  r->uid = GetText(body.data(), kUidField);
  std::memcpy(r->public_key.data(), body.data() + kUidField, kPublicKeySize);
  return ValidUid(r->uid);
}

std::vector<uint8_t> HelloBody(const HelloAnswer& a) {
  std::vector<uint8_t> b(kHelloBody);
  std::memcpy(b.data(), a.nonce.data(), kNonceSize);
  std::memcpy(b.data() + kNonceSize, a.public_key.data(), kPublicKeySize);
  return b;
}

bool ReadHelloBody(const std::vector<uint8_t>& body, HelloAnswer* a) {
  if (body.size() != kHelloBody) return false;
  std::memcpy(a->nonce.data(), body.data(), kNonceSize);
  std::memcpy(a->public_key.data(), body.data() + kNonceSize, kPublicKeySize);
  return true;
}

std::vector<uint8_t> OpenBody(const OpenRequest& r) {
  std::vector<uint8_t> b(kOpenBody);
  Put32(b.data(), r.number);
  PutText(b.data() + 4, kAccountField, r.account);
  std::memcpy(b.data() + 36, r.client_nonce.data(), kNonceSize);
  std::memcpy(b.data() + 52, r.proof.data(), kProofSize);
  Put32(b.data() + 84, r.window);
  return b;
}

bool ReadOpenBody(const std::vector<uint8_t>& body, OpenRequest* r) {
  if (body.size() != kOpenBody) return false;
  r->number = Get32(body.data());
  r->account = GetText(body.data() + 4, kAccountField);
  std::memcpy(r->client_nonce.data(), body.data() + 36, kNonceSize);
  std::memcpy(r->proof.data(), body.data() + 52, kProofSize);
  r->window = Get32(body.data() + 84);
  return true;
}

std::array<uint8_t, kFrameInfoSize> EncodeFrameInfo(const FrameInfo& f) {
  std::array<uint8_t, kFrameInfoSize> b{};
  Put16(b.data(), f.codec);
  b[2] = f.key_frame ? 1 : 0;
  b[3] = f.camera_channel;
  Put32(b.data() + 4, f.length);
  Put32(b.data() + 8, f.number);
  Put32(b.data() + 16, static_cast<uint32_t>(f.timestamp_ms));
  Put32(b.data() + 20, static_cast<uint32_t>(f.timestamp_ms >> 32));
  Put32(b.data() + 28, f.key_frame ? 1 : 0);
  return b;
}

FrameInfo DecodeFrameInfo(const uint8_t* info) {
  FrameInfo f;
  f.codec = Get16(info);
  f.key_frame = (info[2] & 1) != 0;
  f.camera_channel = info[3];
  f.length = Get32(info + 4);
  f.number = Get32(info + 8);
  f.timestamp_ms = static_cast<uint64_t>(Get32(info + 16)) | static_cast<uint64_t>(Get32(info + 20)) << 32;
  return f;
}

}  // namespace p2p
