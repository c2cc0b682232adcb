// The device side of a peer-to-peer session reading what a client sends:
// the greeting is made here and the keys agreed, then the input goes to
// the session as the client's byte stream (each whole message sealed as
// the session's next record, a cut-off rest raw). Whole Open messages get the password proof that
// belongs to them (so channels open and the messages inside them are read),
// unless their flags ask for the proof as it stands. The device answers
// opens with a frame and I/O controls with an echo, as the camera does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel_auth.h"
#include "device_session.h"
#include "message_stream.h"
#include "net.h"
#include "sealed_record.h"
#include "session_keys.h"
#include "wire.h"

using namespace p2p;

namespace {

constexpr char kUid[] = "FUZZ-DEVICE-0001";
constexpr char kPassword[] = "fuzz-password";
// An Open message with this flag keeps the proof it came with.
constexpr uint8_t kKeepProof = 0x80;

class Handler final : public DeviceHandler {
 public:
  std::optional<std::string> PasswordFor(const std::string& account) override {
    if (account == "admin") return std::string(kPassword);
    return std::nullopt;
  }
  bool Serves(uint32_t number) override { return number < 8; }
  void OnOpen(const std::shared_ptr<DeviceChannel>& channel) override {
    FrameInfo info;
    info.codec = kCodecH264;
    info.key_frame = true;
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    info.length = sizeof frame;
    channel->SendFrame(false, info, frame, sizeof frame, false);
  }
  void OnIoctrl(const std::shared_ptr<DeviceChannel>& channel, uint32_t type, std::vector<uint8_t> data) override {
    channel->SendIoctrl(type + 1, data.data(), data.size());
  }
  void OnClean(const std::shared_ptr<DeviceChannel>&, uint8_t) override {}
  void OnClose(const std::shared_ptr<DeviceChannel>&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  fuzz::SocketPair pair;
  if (!pair.ok()) return 0;
  Handler handler;
  DeviceTiming timing;
  timing.answer_ms = 2000;
  timing.session_dead_ms = 2000;
  timing.send_ms = 2000;
  auto session = std::make_shared<DeviceSession>(net::Fd(pair.far), kUid, &handler, timing, nullptr);
  session->Start();

  // The client's greeting and the keys agreed with the device's answer.
  const EphemeralKey key;
  Header connect;
  connect.type = Msg::kConnect;
  connect.value = kProtocolVersion;
  const auto greeting = ConnectBody({kUid, key.public_key()});
  Message hello;
  HelloAnswer answer;
  std::optional<SessionKeys> keys;
  if (net::SendMessage(pair.near, connect, greeting.data(), greeting.size(), 2000) &&
      net::ReadMessage(pair.near, &hello, 64, 2000) == net::Read::kOk && ReadHelloBody(hello.body, &answer)) {
    if (const auto shared = key.Agree(answer.public_key))
      keys = DeriveSessionKeys(*shared, GreetingTranscript(greeting, hello.body));
  }
  if (!keys) {
    session->End(false);
    session->Join();
    return 0;
  }

  std::vector<uint8_t> stream(data, data + size);
  for (const std::size_t at : fuzz::WholeMessages(stream)) {
    uint8_t* m = stream.data() + at;
    const Header h = ReadHeader(m);
    if (h.type != Msg::kOpen || h.length != kOpenBody || (h.flags & kKeepProof) != 0) continue;
    std::vector<uint8_t> body(m + kHeaderSize, m + kHeaderSize + kOpenBody);
    OpenRequest r;
    if (!ReadOpenBody(body, &r)) continue;
    const ProofInput input{keys->transcript, r.client_nonce, h.channel, r.number, r.account};
    const Proof proof = MakeProof(ProofSide::kClient, kPassword, input);
    std::copy(proof.begin(), proof.end(), m + kHeaderSize + 52);
  }
  RecordSealer to_device(keys->client_to_device, kClientToDevice);
  fuzz::FeedAndDrain(pair.near, fuzz::SealedStream(stream, to_device), [&] { return session->finished(); });
  session->End(false);
  session->Join();
  return 0;
}
