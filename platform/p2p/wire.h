// The messages of our peer-to-peer connection service, shared by the client
// side (the IOTC_* and av* operations), the device agent and the rendezvous
// service. Every message is a 12-byte header and a body (PROTOCOL.md):
//   0 u8 type   1 u8 flags   2 u16 channel id   4 u32 value   8 u32 body length
// All integers are little-endian. Bodies are laid out field by field at the
// offsets below; a peer's lengths are checked before anything is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace p2p {

inline constexpr std::size_t kHeaderSize = 12;
// The largest body a peer may announce; a larger one ends the connection.
inline constexpr uint32_t kMaxBody = (1u << 20) + 64;
// The largest I/O-control message.
inline constexpr uint32_t kMaxIoctrlBody = 16 * 1024;
inline constexpr std::size_t kFrameInfoSize = 32;
// Device identifiers are texts of 1..20 characters.
inline constexpr std::size_t kUidMax = 20;
inline constexpr std::size_t kUidField = 21;
inline constexpr std::size_t kIpField = 16;
inline constexpr std::size_t kAccountField = 32;
inline constexpr std::size_t kNonceSize = 16;
inline constexpr std::size_t kProofSize = 32;
inline constexpr std::size_t kTokenSize = 16;
// Version 2: sessions agree keys and seal every message after the hello.
inline constexpr uint32_t kProtocolVersion = 2;
inline constexpr std::size_t kPublicKeySize = 32;  // X25519
// A sealed record: u32 length n of the sealed message, n bytes, then the tag.
inline constexpr std::size_t kRecordHead = 4;
inline constexpr std::size_t kTagSize = 16;
inline constexpr uint32_t kMinSealed = static_cast<uint32_t>(kHeaderSize);
inline constexpr uint32_t kMaxSealed = static_cast<uint32_t>(kHeaderSize) + kMaxBody;
// The direction word in front of each record's counter in its nonce.
inline constexpr uint32_t kClientToDevice = 1;
inline constexpr uint32_t kDeviceToClient = 2;

enum class Msg : uint8_t {
  // Between devices or clients and the rendezvous service.
  kRegister = 1,     // device: uid, endpoint, flags
  kRegistered = 2,   // service: the registration holds
  kLookup = 3,       // client: uid
  kLookupReply = 4,  // service: value 1 found; endpoint and flags
  kRelay = 5,        // client: uid; the connection becomes a relay
  kRelayReady = 6,   // service: the device is spliced on
  kIncoming = 7,     // service to device: token of a waiting relay
  kAccept = 8,       // device: token; its connection joins the relay
  kSearch = 9,       // client: value = most records wanted
  kSearchReply = 10, // service: value = count; records
  kRefused = 11,     // service: value = reason
  kServicePing = 12, // device: keep-alive of the registration
  // Inside a session between a client and a device.
  kConnect = 32,    // client: value = version; uid, public key
  kHello = 33,      // device: value = version; nonce, public key
  kOpen = 34,       // client: open channel id with a service number
  kOpenOk = 35,     // device: value = service type; proof
  kOpenFail = 36,   // device: value = reason
  kClose = 37,      // either side: the channel ends
  kIoctrl = 38,     // either side: value = I/O-control type
  kVideo = 39,      // device: value = frame number; frame information + data
  kAudio = 40,      // device: the same
  kLost = 41,       // device: flags 1 video / 2 audio; value = frames dropped
  kClean = 42,      // client: value = sequence; flags what to drop
  kCleanDone = 43,  // device: value = sequence, after dropping
  kWindow = 44,     // client: value = bytes of frames consumed
  kPing = 45,       // client: keep-alive
  kPong = 46,       // device: the answer
  kBye = 47,        // either side: the session ends
};

// Frame flags.
inline constexpr uint8_t kFrameIncomplete = 0x01;
// Lost and clean flags.
inline constexpr uint8_t kVideoFlag = 0x01;
inline constexpr uint8_t kAudioFlag = 0x02;
inline constexpr uint8_t kIoctrlFlag = 0x04;
// Registration flags.
inline constexpr uint8_t kAcceptsDirect = 0x01;

// Reasons of kRefused and kOpenFail.
inline constexpr uint32_t kReasonUnknownDevice = 1;
inline constexpr uint32_t kReasonBadRequest = 2;
inline constexpr uint32_t kReasonDeviceAway = 3;
inline constexpr uint32_t kReasonBusy = 4;
inline constexpr uint32_t kReasonBadProof = 5;
inline constexpr uint32_t kReasonNoService = 6;

struct Header {
  Msg type = Msg::kPing;
  uint8_t flags = 0;
  uint16_t channel = 0;
  uint32_t value = 0;
  uint32_t length = 0;
};

void WriteHeader(uint8_t* out, const Header& h);
Header ReadHeader(const uint8_t* in);

struct Message {
  Header header;
  std::vector<uint8_t> body;
};

// Little-endian field access.
uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);
void Put16(uint8_t* p, uint16_t v);
void Put32(uint8_t* p, uint32_t v);
// A text field of `size` bytes: the bytes up to the first zero (or all).
std::string GetText(const uint8_t* p, std::size_t size);
// Writes `text` into a field of `size` bytes, zero-filled; at most size - 1 bytes.
void PutText(uint8_t* p, std::size_t size, std::string_view text);

// True for a device identifier we accept: 1..20 printable characters.
bool ValidUid(std::string_view uid);

// ---- bodies ---------------------------------------------------------------

// Where a device can be reached (kRegister, kLookupReply, search records).
struct Endpoint {
  std::string ip;  // dotted IPv4 text
  uint16_t port = 0;
  uint8_t flags = 0;  // kAcceptsDirect
};
// kRegister: uid[21] at 0, ip[16] at 21, port at 37, flags at 39.
inline constexpr std::size_t kRegisterBody = 40;
std::vector<uint8_t> RegisterBody(std::string_view uid, const Endpoint& e);
bool ReadRegisterBody(const std::vector<uint8_t>& body, std::string* uid, Endpoint* e);
// kLookupReply: ip[16] at 0, port at 16, flags at 18.
inline constexpr std::size_t kEndpointBody = 19;
std::vector<uint8_t> EndpointBody(const Endpoint& e);
bool ReadEndpointBody(const std::vector<uint8_t>& body, Endpoint* e);
// kLookup, kRelay: uid[21].
std::vector<uint8_t> UidBody(std::string_view uid);
std::optional<std::string> ReadUidBody(const std::vector<uint8_t>& body);
// kSearchReply: `value` records of 40 bytes laid out as kRegister.
inline constexpr std::size_t kSearchRecord = kRegisterBody;

// kConnect: uid[21] at 0, the client's public key at 21.
inline constexpr std::size_t kConnectBody = kUidField + kPublicKeySize;
struct ConnectRequest {
  std::string uid;
  std::array<uint8_t, kPublicKeySize> public_key{};
};
std::vector<uint8_t> ConnectBody(const ConnectRequest& r);
bool ReadConnectBody(const std::vector<uint8_t>& body, ConnectRequest* r);
// kHello: the device's nonce at 0, its public key at 16.
inline constexpr std::size_t kHelloBody = kNonceSize + kPublicKeySize;
struct HelloAnswer {
  std::array<uint8_t, kNonceSize> nonce{};
  std::array<uint8_t, kPublicKeySize> public_key{};
};
std::vector<uint8_t> HelloBody(const HelloAnswer& a);
bool ReadHelloBody(const std::vector<uint8_t>& body, HelloAnswer* a);

// kOpen: number at 0, account[32] at 4, client nonce at 36, proof at 52,
// window at 84.
inline constexpr std::size_t kOpenBody = 88;
inline constexpr std::size_t kOpenAccountAt = 4;
struct OpenRequest {
  uint32_t number = 0;
  std::string account;
  std::array<uint8_t, kNonceSize> client_nonce{};
  std::array<uint8_t, kProofSize> proof{};
  uint32_t window = 0;
};
std::vector<uint8_t> OpenBody(const OpenRequest& r);
bool ReadOpenBody(const std::vector<uint8_t>& body, OpenRequest* r);

// The 32-byte frame information in front of every video and audio frame.
//   0 u16 codec   2 u8 flags (1 key frame)   3 u8 camera channel
//   4 u32 frame length   8 u32 frame number   12 u32 zero
//   16 u32 time stamp low (ms)   20 u32 time stamp high   24 u32 zero
//   28 u32 1 for a key frame, else 0
struct FrameInfo {
  uint16_t codec = 0;
  bool key_frame = false;
  uint8_t camera_channel = 0;
  uint32_t length = 0;
  uint32_t number = 0;
  uint64_t timestamp_ms = 0;
};
inline constexpr uint16_t kCodecH264 = 1;
inline constexpr uint16_t kCodecG711A = 2;
inline constexpr uint16_t kCodecG711U = 3;
std::array<uint8_t, kFrameInfoSize> EncodeFrameInfo(const FrameInfo& f);
FrameInfo DecodeFrameInfo(const uint8_t* info);

// Header and body as one buffer (the header's length set from the body).
std::vector<uint8_t> Encode(Header h, const void* body = nullptr, std::size_t length = 0);

}  // namespace p2p
