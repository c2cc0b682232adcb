// The client side of a peer-to-peer session reading what a device sends:
// channel 1 is opened here with the device's right proof, then the input
// goes to the session as the device's byte stream (each whole message
// sealed as the session's next record, a cut-off rest raw) while a receiver takes
// video, audio and I/O-control messages from the channel with the buffer
// sizes byte 0 picks (and first asks the device to drop what it holds
// when byte 0 says so). Nothing a device sends may overrun a buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel_auth.h"
#include "client_session.h"
#include "message_stream.h"
#include "net.h"
#include "p2p_api.h"
#include "sealed_record.h"
#include "wire.h"

using namespace p2p;

namespace {

constexpr char kPassword[] = "fuzz-password";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The keys of every session here.
SessionKeys Keys() {
  SessionKeys k;
  k.transcript.fill(0x11);
  k.client_to_device.fill(0x22);
  k.device_to_client.fill(0x33);
  return k;
}

// Answers the client's open of a channel as the device would.
void AnswerOpen(int fd, const SessionKeys& keys, RecordSealer& to_client) {
  RecordOpener from_client(keys.client_to_device, kClientToDevice);
  Message open;
  if (ReadRecord(fd, from_client, &open, 2000) != RecordRead::kOk || open.header.type != Msg::kOpen) return;
  OpenRequest r;
  if (!ReadOpenBody(open.body, &r)) return;
  const ProofInput input{keys.transcript, r.client_nonce, open.header.channel, r.number, r.account};
  const Proof proof = MakeProof(ProofSide::kDevice, kPassword, input);
  Header ok;
  ok.type = Msg::kOpenOk;
  ok.channel = open.header.channel;
  SendRecord(fd, to_client, ok, proof.data(), proof.size(), 2000);
}

// Takes everything queued on the channel; false once it only reports its end.
bool Receive(ClientChannel& ch, std::size_t video_size, std::size_t audio_size, std::size_t info_size,
             std::size_t ioctrl_size) {
  bool any = false;
  for (;;) {
    std::vector<char> buffer(video_size);
    std::vector<char> info(info_size);
    int actual = -1, expected = -1, info_actual = -1;
    unsigned number = 0;
    const int r = ch.RecvVideo(buffer.data(), static_cast<int>(buffer.size()), &actual, &expected, info.data(),
                               static_cast<int>(info.size()), &info_actual, &number);
    if (r >= 0) Check(static_cast<std::size_t>(r) <= video_size && actual == r);
    if (r == AV_ERR_INCOMPLETE_FRAME) Check(actual >= 0 && static_cast<std::size_t>(actual) <= video_size);
    if (r >= 0 || r == AV_ERR_INCOMPLETE_FRAME) Check(info_actual >= 0 && static_cast<std::size_t>(info_actual) <= info_size);
    if (r >= 0 || r == AV_ERR_INCOMPLETE_FRAME || r == AV_ERR_LOST_FRAME) {
      any = true;
      continue;
    }
    break;
  }
  for (;;) {
    std::vector<char> buffer(audio_size);
    std::vector<char> info(info_size);
    unsigned number = 0;
    const int r = ch.RecvAudio(buffer.data(), static_cast<int>(buffer.size()), info.data(),
                               static_cast<int>(info.size()), &number);
    if (r >= 0) Check(static_cast<std::size_t>(r) <= audio_size);
    if (r >= 0 || r == AV_ERR_INCOMPLETE_FRAME || r == AV_ERR_LOST_FRAME) {
      any = true;
      continue;
    }
    break;
  }
  for (;;) {
    std::vector<char> buffer(ioctrl_size);
    unsigned type = 0;
    const int r = ch.RecvIoctrl(&type, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (r >= 0) Check(static_cast<std::size_t>(r) <= ioctrl_size);
    if (r >= 0 || r == AV_ERR_BUFFER_TOO_SMALL) {
      any = true;
      continue;
    }
    break;
  }
  return any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  const uint8_t choice = data[0];
  static constexpr std::size_t kSizes[] = {0, 7, 64, 4096};
  const std::size_t video_size = kSizes[choice & 3];
  const std::size_t audio_size = kSizes[(choice >> 2) & 3];
  const std::size_t info_size = (choice & 0x10) != 0 ? 16 : 32;
  const std::size_t ioctrl_size = kSizes[(choice >> 5) & 3];
  const bool clean_first = (choice & 0x80) != 0;

  fuzz::SocketPair pair;
  if (!pair.ok()) return 0;
  const SessionKeys keys = Keys();
  RecordSealer to_client(keys.device_to_client, kDeviceToClient);
  ClientTiming timing;
  timing.answer_ms = 2000;
  timing.keepalive_ms = 1000;
  timing.session_dead_ms = 2000;
  ClientSession session(net::Fd(pair.far), keys, timing);

  std::shared_ptr<ClientChannel> channel;
  int opened = -1;
  std::thread opener([&] {
    uint32_t type = 0;
    opened = session.Open("admin", kPassword, 2000, 0, &type, &channel);
  });
  AnswerOpen(pair.near, keys, to_client);
  opener.join();
  if (opened != 0 || channel == nullptr) return 0;
  if (clean_first) session.Clean(*channel, kVideoFlag | kAudioFlag | kIoctrlFlag);

  const std::vector<uint8_t> stream = fuzz::SealedStream(std::vector<uint8_t>(data + 1, data + size), to_client);
  fuzz::FeedAndDrain(pair.near, stream, [&] {
    const bool any = Receive(*channel, video_size, audio_size, info_size, ioctrl_size);
    return !any && session.end_code() != 0;
  });
  Receive(*channel, video_size, audio_size, info_size, ioctrl_size);
  session.Close();
  return 0;
}
