#include "client_connect.h"

#include <chrono>

namespace p2p {
namespace {

using Clock = std::chrono::steady_clock;

// Small answers of the service: endpoints, refusals, the handshake.
constexpr uint32_t kMaxSmallAnswer = 256;

bool Ask(int fd, Msg type, uint32_t value, const std::vector<uint8_t>& body, int timeout_ms) {
  Header h;
  h.type = type;
  h.value = value;
  return net::SendMessage(fd, h, body.data(), body.size(), timeout_ms);
}

}  // namespace

int LookupDevice(const ServiceHost& service, const std::string& uid, const ClientTiming& timing,
                 Endpoint* out) {
  net::Fd fd = net::Connect(service.host, service.port, timing.connect_ms);
  if (!fd.open()) return IOTC_ERR_SERVICE_UNREACHABLE;
  if (!Ask(fd.get(), Msg::kLookup, 0, UidBody(uid), timing.answer_ms)) return IOTC_ERR_SERVICE_UNREACHABLE;
  Message m;
  const auto r = net::ReadMessage(fd.get(), &m, kMaxSmallAnswer, timing.answer_ms);
  if (r == net::Read::kTimeout) return IOTC_ERR_TIMEOUT;
  if (r != net::Read::kOk) return IOTC_ERR_SERVICE_UNREACHABLE;
  if (m.header.type == Msg::kLookupReply && m.header.value == 1 && ReadEndpointBody(m.body, out)) return 0;
  return IOTC_ERR_UNKNOWN_DEVICE;
}

net::Fd RelayToDevice(const ServiceHost& service, const std::string& uid, const ClientTiming& timing,
                      int* code) {
  *code = IOTC_ERR_SERVICE_UNREACHABLE;
  net::Fd fd = net::Connect(service.host, service.port, timing.connect_ms);
  if (!fd.open() || !Ask(fd.get(), Msg::kRelay, 0, UidBody(uid), timing.answer_ms)) return net::Fd();
  Message m;
  const auto r = net::ReadMessage(fd.get(), &m, kMaxSmallAnswer, timing.relay_ms);
  if (r == net::Read::kOk && m.header.type == Msg::kRelayReady) {
    *code = 0;
    return fd;
  }
  if (r == net::Read::kTimeout) {
    *code = IOTC_ERR_TIMEOUT;
  } else if (r == net::Read::kOk && m.header.type == Msg::kRefused &&
             m.header.value == kReasonUnknownDevice) {
    *code = IOTC_ERR_UNKNOWN_DEVICE;
  } else {
    *code = IOTC_ERR_DEVICE_UNREACHABLE;
  }
  return net::Fd();
}

std::optional<SessionKeys> Handshake(int fd, const std::string& uid, const ClientTiming& timing) {
  const EphemeralKey key;
  if (!key.ok()) return std::nullopt;
  const auto connect = ConnectBody(ConnectRequest{uid, key.public_key()});
  if (!Ask(fd, Msg::kConnect, kProtocolVersion, connect, timing.answer_ms)) return std::nullopt;
  Message m;
  if (net::ReadMessage(fd, &m, kMaxSmallAnswer, timing.answer_ms) != net::Read::kOk) return std::nullopt;
  HelloAnswer hello;
  if (m.header.type != Msg::kHello || m.header.value != kProtocolVersion || !ReadHelloBody(m.body, &hello))
    return std::nullopt;
  const auto shared = key.Agree(hello.public_key);
  if (!shared) return std::nullopt;
  return DeriveSessionKeys(*shared, GreetingTranscript(connect, m.body));
}

int SearchDevices(const ServiceHost& service, int max, int wait_ms, std::vector<FoundDevice>* out) {
  out->clear();
  const auto start = Clock::now();
  auto left = [&] {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return std::max(0, wait_ms - static_cast<int>(spent));
  };
  net::Fd fd = net::Connect(service.host, service.port, wait_ms);
  if (!fd.open()) return IOTC_ERR_SERVICE_UNREACHABLE;
  if (!Ask(fd.get(), Msg::kSearch, static_cast<uint32_t>(max), {}, left())) return IOTC_ERR_SERVICE_UNREACHABLE;
  Message m;
  const uint32_t most = static_cast<uint32_t>(max) * kSearchRecord;
  const auto r = net::ReadMessage(fd.get(), &m, most, left());
  if (r == net::Read::kTimeout) return IOTC_ERR_TIMEOUT;
  if (r != net::Read::kOk || m.header.type != Msg::kSearchReply) return IOTC_ERR_SERVICE_UNREACHABLE;
  const std::size_t count = m.body.size() / kSearchRecord;
  for (std::size_t i = 0; i < count && i < static_cast<std::size_t>(max); ++i) {
    FoundDevice d;
    const std::vector<uint8_t> record(m.body.begin() + i * kSearchRecord, m.body.begin() + (i + 1) * kSearchRecord);
    if (ReadRegisterBody(record, &d.uid, &d.endpoint)) out->push_back(std::move(d));
  }
  return 0;
}

}  // namespace p2p
