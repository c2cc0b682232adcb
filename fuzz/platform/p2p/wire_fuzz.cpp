// The messages of the peer-to-peer service as they arrive on a connection:
// headers and bodies read from a socket under each reader's body limit,
// and every body layout read as the receiving side reads it. Byte 0 picks
// the limit; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "message_stream.h"
#include "net.h"
#include "wire.h"

using namespace p2p;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ReadBody(const Message& m) {
  const Header& h = m.header;
  switch (h.type) {
    case Msg::kRegister: {
      std::string uid;
      Endpoint e;
      if (ReadRegisterBody(m.body, &uid, &e)) {
        Check(ValidUid(uid) && e.ip.size() <= kIpField);
        std::string uid2;
        Endpoint e2;
        Check(ReadRegisterBody(RegisterBody(uid, e), &uid2, &e2) && uid2 == uid && e2.port == e.port);
      }
      break;
    }
    case Msg::kLookupReply: {
      Endpoint e;
      if (ReadEndpointBody(m.body, &e)) Check(e.ip.size() <= kIpField);
      break;
    }
    case Msg::kLookup:
    case Msg::kRelay:
      if (const auto uid = ReadUidBody(m.body)) Check(ReadUidBody(UidBody(*uid)) == uid);
      break;
    case Msg::kConnect: {
      ConnectRequest r;
      if (ReadConnectBody(m.body, &r)) {
        ConnectRequest again;
        Check(ValidUid(r.uid) && ReadConnectBody(ConnectBody(r), &again) && again.uid == r.uid &&
              again.public_key == r.public_key);
      }
      break;
    }
    case Msg::kHello: {
      HelloAnswer a;
      if (ReadHelloBody(m.body, &a)) {
        HelloAnswer again;
        Check(ReadHelloBody(HelloBody(a), &again) && again.nonce == a.nonce && again.public_key == a.public_key);
      }
      break;
    }
    case Msg::kSearchReply:
      // As the client reads the answer of a search: whole records only.
      for (std::size_t at = 0; at + kSearchRecord <= m.body.size(); at += kSearchRecord) {
        const std::vector<uint8_t> record(m.body.begin() + static_cast<std::ptrdiff_t>(at),
                                          m.body.begin() + static_cast<std::ptrdiff_t>(at + kSearchRecord));
        std::string uid;
        Endpoint e;
        (void)ReadRegisterBody(record, &uid, &e);
      }
      break;
    case Msg::kOpen: {
      OpenRequest r;
      if (ReadOpenBody(m.body, &r)) {
        Check(r.account.size() < kAccountField + 1);
        OpenRequest again;
        Check(ReadOpenBody(OpenBody(r), &again) && again.number == r.number && again.window == r.window &&
              again.proof == r.proof && again.client_nonce == r.client_nonce);
      }
      break;
    }
    case Msg::kVideo:
    case Msg::kAudio:
      if (m.body.size() >= kFrameInfoSize) {
        const FrameInfo f = DecodeFrameInfo(m.body.data());
        const FrameInfo g = DecodeFrameInfo(EncodeFrameInfo(f).data());
        Check(g.codec == f.codec && g.length == f.length && g.number == f.number &&
              g.timestamp_ms == f.timestamp_ms && g.key_frame == f.key_frame);
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream must fit the socket's buffer, so it can be written whole.
  if (size < 1 || size > 64 * 1024) return 0;
  static constexpr uint32_t kLimits[] = {kMaxBody, kMaxIoctrlBody, 256, 0};
  const uint32_t limit = kLimits[data[0] % 4];
  fuzz::SocketPair pair;
  if (!pair.ok()) return 0;
  net::Fd reader(pair.far);
  if (size > 1 && !net::SendAll(pair.near, data + 1, size - 1, 1000)) return 0;
  shutdown(pair.near, SHUT_WR);
  for (;;) {
    Message m;
    const net::Read r = net::ReadMessage(reader.get(), &m, limit, 1000);
    if (r != net::Read::kOk) {
      Check(r == net::Read::kClosed || r == net::Read::kTooLong);
      break;
    }
    Check(m.header.length <= limit && m.body.size() == m.header.length);
    ReadBody(m);
  }
  return 0;
}
