// The sealed records of peer-to-peer sessions as they arrive on a
// connection, read by the client's record layer and by the device's.
// Byte 0 picks what the rest is:
//   0  raw bytes off the wire: both readers must stop on them without
//      reading past a bad length (nothing opens without the key);
//   1  plain messages, sealed here under a fixed key: what opens is what
//      was sealed, message by message;
//   2  the same with the sealed stream's byte at offset byte 1 (u16)
//      flipped: nothing opens from the flipped record on, and what opened
//      before it is what was sealed;
//   3  the bytes of one plain message as a record holds them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_crypto.h"
#include "message_stream.h"
#include "net.h"
#include "sealed_record.h"
#include "session_keys.h"
#include "wire.h"

using namespace p2p;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

SessionKey FixedKey() {
  SessionKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
  return k;
}

// Everything the client's reader takes from `stream`, in order.
std::vector<Message> ClientReads(const std::vector<uint8_t>& stream, RecordRead* last) {
  std::vector<Message> out;
  fuzz::SocketPair pair;
  if (!pair.ok()) return out;
  net::Fd reader(pair.far);
  if (!stream.empty() && !net::SendAll(pair.near, stream.data(), stream.size(), 1000)) return out;
  shutdown(pair.near, SHUT_WR);
  RecordOpener opener(FixedKey(), kDeviceToClient);
  for (;;) {
    Message m;
    *last = ReadRecord(reader.get(), opener, &m, 1000);
    if (*last != RecordRead::kOk) break;
    Check(m.body.size() == m.header.length && m.body.size() <= kMaxBody);
    out.push_back(std::move(m));
  }
  return out;
}

// The device's reader on raw bytes: it has agreed keys of its own, so
// nothing may open; it must only stop.
void DeviceReads(const std::vector<uint8_t>& stream) {
  static const EphemeralKey client_key;
  DeviceCrypto device;
  std::vector<uint8_t> greeting = ConnectBody({"FUZZ-DEVICE-0001", client_key.public_key()});
  if (!device.Answer(greeting)) return;
  fuzz::SocketPair pair;
  if (!pair.ok()) return;
  net::Fd reader(pair.far);
  if (!stream.empty() && !net::SendAll(pair.near, stream.data(), stream.size(), 1000)) return;
  shutdown(pair.near, SHUT_WR);
  std::vector<uint8_t> message;
  const auto got = device.Receive(reader.get(), &message, 1000);
  Check(got != DeviceCrypto::Got::kMessage && got != DeviceCrypto::Got::kTimeout);
}

bool Same(const Message& a, const Message& b) {
  return a.header.type == b.header.type && a.header.flags == b.header.flags &&
         a.header.channel == b.header.channel && a.header.value == b.header.value && a.body == b.body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Streams must fit the socket's buffer, so they can be written whole
  // (sealing adds 20 bytes to each message of 12 or more).
  if (size < 1 || size > 24 * 1024) return 0;
  const uint8_t mode = data[0] % 4;
  const std::vector<uint8_t> rest(data + 1, data + size);
  RecordRead last = RecordRead::kOk;
  switch (mode) {
    case 0: {
      Check(ClientReads(rest, &last).empty());
      Check(last != RecordRead::kTimeout);
      DeviceReads(rest);
      break;
    }
    case 1:
    case 2: {
      std::size_t flip = 0;
      std::vector<uint8_t> plain = rest;
      if (mode == 2) {
        if (rest.size() < 2) return 0;
        flip = static_cast<std::size_t>(rest[0]) | static_cast<std::size_t>(rest[1]) << 8;
        plain.erase(plain.begin(), plain.begin() + 2);
      }
      std::vector<Message> sent;
      for (const std::size_t at : fuzz::WholeMessages(plain)) {
        const auto m =
            ReadPlainMessage(plain.data() + at, kHeaderSize + ReadHeader(plain.data() + at).length);
        Check(m.has_value());
        sent.push_back(*m);
      }
      RecordSealer sealer(FixedKey(), kDeviceToClient);
      std::vector<uint8_t> stream = fuzz::SealedStream(plain, sealer);
      // Where each record starts, to know which one the flip falls in.
      std::vector<std::size_t> starts;
      for (std::size_t at = 0, i = 0; i < sent.size(); ++i) {
        starts.push_back(at);
        at += kRecordHead + kHeaderSize + sent[i].body.size() + kTagSize;
      }
      std::size_t intact = sent.size();
      if (mode == 2) {
        if (flip >= stream.size()) return 0;
        stream[flip] ^= 0x01;
        intact = 0;
        while (intact < starts.size() &&
               starts[intact] + kRecordHead + kHeaderSize + sent[intact].body.size() + kTagSize <= flip)
          ++intact;
      }
      const auto got = ClientReads(stream, &last);
      if (mode == 1) Check(got.size() == sent.size());
      Check(got.size() <= intact);
      for (std::size_t i = 0; i < got.size(); ++i) Check(Same(got[i], sent[i]));
      // A flipped length may also leave the reader waiting for bytes that never come.
      if (mode == 2 && intact < sent.size())
        Check(got.size() == intact && (last == RecordRead::kBroken || last == RecordRead::kClosed));
      break;
    }
    default: {
      if (const auto m = ReadPlainMessage(rest.data(), rest.size()))
        Check(m->body.size() == m->header.length && kHeaderSize + m->body.size() == rest.size());
      uint8_t head[kRecordHead] = {};
      for (std::size_t i = 0; i < kRecordHead && i < rest.size(); ++i) head[i] = rest[i];
      if (const auto n = SealedLength(head)) Check(*n >= kMinSealed && *n <= kMaxSealed);
      break;
    }
  }
  return 0;
}
