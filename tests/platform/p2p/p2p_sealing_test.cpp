// The protection of peer-to-peer sessions: what a relay carries holds no
// password and no picture; a record altered, replayed, reordered or
// dropped on the way ends the session; a relay that agrees keys of its own
// with each end cannot open a channel; the device's greeting refuses what
// is not our client's; the record readers' bounds.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net.h"
#include "p2p_world.h"
#include "sealed_record.h"
#include "session_keys.h"
#include "wire.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using p2p::RelayDirection;
using Bytes = std::vector<uint8_t>;

bool Holds(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Splits what one direction of a relay carries into whole pieces: first
// the plain greeting (a header and its body), then sealed records.
class Pieces {
 public:
  std::vector<Bytes> Take(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<Bytes> out;
    while (true) {
      const std::size_t head = greeted_ ? p2p::kRecordHead : p2p::kHeaderSize;
      if (pending_.size() < head) break;
      const std::size_t need = greeted_ ? p2p::kRecordHead + p2p::Get32(pending_.data()) + p2p::kTagSize
                                        : p2p::kHeaderSize + p2p::Get32(pending_.data() + 8);
      if (pending_.size() < need) break;
      out.emplace_back(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
      greeted_ = true;
    }
    return out;
  }
  bool greeted() const { return greeted_; }

 private:
  Bytes pending_;
  bool greeted_ = false;
};

enum class Fault { kFlipMessage, kFlipTag, kLengthPlusOne, kLengthOutOfBounds, kReplay, kSwap, kDrop };

// A relay that does one fault to the next record going one way once armed.
class Tamperer {
 public:
  void Arm(RelayDirection d, Fault f) {
    std::lock_guard lock(mutex_);
    armed_direction_ = d;
    fault_ = f;
    armed_ = true;
  }

  Bytes operator()(RelayDirection d, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    Way& way = ways_[d == RelayDirection::kClientToDevice ? 0 : 1];
    Bytes out;
    for (auto& piece : way.pieces.Take(bytes)) {
      const bool record =
          piece.size() >= p2p::kRecordHead + p2p::kMinSealed + p2p::kTagSize && way.past_greeting;
      way.past_greeting = true;
      if (way.held) {  // the swap: the later record goes first
        out.insert(out.end(), piece.begin(), piece.end());
        out.insert(out.end(), way.held->begin(), way.held->end());
        way.held.reset();
        continue;
      }
      if (!record || !armed_ || armed_direction_ != d) {
        out.insert(out.end(), piece.begin(), piece.end());
        continue;
      }
      armed_ = false;
      const uint32_t n = p2p::Get32(piece.data());
      switch (fault_) {
        case Fault::kFlipMessage:
          piece[p2p::kRecordHead + 5] ^= 0x01;
          break;
        case Fault::kFlipTag:
          piece.back() ^= 0x80;
          break;
        case Fault::kLengthPlusOne:
          p2p::Put32(piece.data(), n + 1);
          break;
        case Fault::kLengthOutOfBounds:
          p2p::Put32(piece.data(), p2p::kMaxSealed + 1);
          break;
        case Fault::kReplay:
          out.insert(out.end(), piece.begin(), piece.end());
          break;
        case Fault::kSwap:
          way.held = piece;
          continue;
        case Fault::kDrop:
          continue;
      }
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  }

 private:
  struct Way {
    Pieces pieces;
    bool past_greeting = false;
    std::optional<Bytes> held;
  };
  std::mutex mutex_;
  Way ways_[2];
  bool armed_ = false;
  RelayDirection armed_direction_ = RelayDirection::kClientToDevice;
  Fault fault_ = Fault::kFlipMessage;
};

// The echoes a channel receives until it reports an end, and that end.
std::pair<std::vector<std::string>, int> EchoesUntilEnd(int ch) {
  std::vector<std::string> echoes;
  char buffer[256];
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    unsigned type = 0;
    const int n = avRecvIOCtrl(ch, &type, buffer, sizeof buffer, 200);
    if (n >= 0) {
      echoes.emplace_back(buffer, static_cast<std::size_t>(n));
    } else if (n != AV_ERR_NO_MESSAGE) {
      return {echoes, n};
    }
  }
  return {echoes, 0};
}

TEST_F(P2pTest, TheRelayCarriesNoPasswordAndNoPicture) {
  AddDevice("CAM-RELAY-0002", false);
  const int sid = IOTC_Connect_ByUID("CAM-RELAY-0002");
  ASSERT_GE(sid, 0);
  sessions_.push_back(sid);
  unsigned type = 0;
  EXPECT_EQ(avClientStart2(sid, "admin", "not-the-password", 2, &type, 0, nullptr), AV_ERR_WRONG_PASSWORD);
  const int ch = avClientStart2(sid, "admin", kDevicePassword, 2, &type, 0, nullptr);
  ASSERT_GE(ch, 0);
  const auto dev = device_.WaitChannel(0);
  ASSERT_NE(dev, nullptr);

  // A command that carries the account's password in clear, echoed back.
  const std::string command = std::string("cmd user=admin password=") + kDevicePassword;
  ASSERT_EQ(avSendIOCtrl(ch, kEchoType, command.data(), static_cast<int>(command.size())), 0);
  char answer[256];
  ASSERT_EQ(avRecvIOCtrl(ch, &type, answer, sizeof answer, 5000), static_cast<int>(command.size()));
  EXPECT_EQ(std::string(answer, command.size()), command);
  // A picture with a pattern one would know again.
  Bytes picture;
  while (picture.size() < 6000) {
    const std::string unit = "<<PICTURE-ROW-" + std::to_string(picture.size()) + ">>";
    picture.insert(picture.end(), unit.begin(), unit.end());
  }
  auto info = Numbered(1, 40, true);
  info.length = static_cast<uint32_t>(picture.size());
  ASSERT_EQ(dev->SendFrame(false, info, picture.data(), picture.size(), true),
            p2p::DeviceChannel::Sent::kSent);
  std::vector<char> got(16384);
  const int n = NextVideo(ch, got);
  ASSERT_EQ(n, static_cast<int>(picture.size()));
  EXPECT_EQ(Bytes(got.begin(), got.begin() + n), picture);

  const auto capture = service_->RelayedBytes();
  ASSERT_GT(capture.size(), picture.size());
  for (const std::string& secret : {std::string(kDevicePassword), std::string("not-the-password")})
    EXPECT_FALSE(Holds(capture, BytesOf(secret))) << secret;
  EXPECT_FALSE(Holds(capture, BytesOf("user=admin")));
  EXPECT_FALSE(Holds(capture, BytesOf("<<PICTURE-ROW-")));
  EXPECT_FALSE(Holds(capture, Bytes(picture.begin() + 1000, picture.begin() + 1016)));
  const auto opens = agents_[0]->Opens();
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].refused, p2p::kReasonBadProof);
  EXPECT_EQ(opens[1].refused, 0u);
}

TEST_F(P2pTest, ARecordAlteredReplayedReorderedOrDroppedEndsTheSession) {
  struct Case {
    const char* what;
    RelayDirection direction;
    Fault fault;
    // Echoes that still come back, and whether the device took the first request.
    std::size_t echoes;
  };
  const auto kToClient = RelayDirection::kDeviceToClient;
  const auto kToDevice = RelayDirection::kClientToDevice;
  const Case cases[] = {
      {"to client: a message bit flipped", kToClient, Fault::kFlipMessage, 0},
      {"to client: a tag bit flipped", kToClient, Fault::kFlipTag, 0},
      {"to client: the length one more", kToClient, Fault::kLengthPlusOne, 0},
      {"to client: a length beyond bounds", kToClient, Fault::kLengthOutOfBounds, 0},
      {"to client: a record replayed", kToClient, Fault::kReplay, 1},
      {"to client: two records swapped", kToClient, Fault::kSwap, 0},
      {"to client: a record dropped", kToClient, Fault::kDrop, 0},
      {"to device: a message bit flipped", kToDevice, Fault::kFlipMessage, 0},
      {"to device: a tag bit flipped", kToDevice, Fault::kFlipTag, 0},
      {"to device: the length one more", kToDevice, Fault::kLengthPlusOne, 0},
      {"to device: a length beyond bounds", kToDevice, Fault::kLengthOutOfBounds, 0},
      {"to device: a record replayed", kToDevice, Fault::kReplay, 1},
      {"to device: two records swapped", kToDevice, Fault::kSwap, 0},
      {"to device: a record dropped", kToDevice, Fault::kDrop, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tamperer = std::make_shared<Tamperer>();
    SetRelayFilter([tamperer](RelayDirection d, Bytes bytes) { return (*tamperer)(d, bytes); });
    const std::string uid = "CAM-TAMPER-" + std::to_string(index++);
    AddDevice(uid, false);
    const int ch = OpenChannel(uid, 0);
    ASSERT_GE(ch, 0);
    const std::size_t before = device_.Ioctrls().size();
    const std::size_t closes = device_.Closes();
    tamperer->Arm(c.direction, c.fault);
    ASSERT_EQ(avSendIOCtrl(ch, kEchoType, "one", 3), 0);
    // The first echo may have ended the session already.
    const int second = avSendIOCtrl(ch, kEchoType, "two", 3);
    EXPECT_TRUE(second == 0 || second == AV_ERR_SESSION_LOST) << second;
    const auto [echoes, end] = EchoesUntilEnd(ch);
    EXPECT_EQ(end, AV_ERR_SESSION_LOST);
    EXPECT_TRUE(device_.WaitCloses(closes + 1));  // the device's end of it
    const auto at_device = device_.Ioctrls();
    const std::size_t taken = at_device.size() - before;
    if (c.direction == kToClient) {
      // The device took what came; the client nothing after the fault.
      EXPECT_EQ(echoes.size(), c.echoes);
      EXPECT_EQ(taken, second == 0 ? 2u : 1u);
    } else {
      // The device took nothing after the fault (so nothing of it came back either).
      EXPECT_EQ(taken, c.echoes);
      EXPECT_LE(echoes.size(), c.echoes);
    }
    for (std::size_t i = before; i < at_device.size(); ++i) {
      EXPECT_EQ(at_device[i].second, BytesOf(i == before ? "one" : "two"));
    }
    for (std::size_t i = 0; i < echoes.size(); ++i) EXPECT_EQ(echoes[i], "one");
  }
}

// A relay that agrees keys of its own with each end and re-seals what
// passes (the strongest party in the middle without the password).
class KeySwapper {
 public:
  Bytes operator()(RelayDirection d, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    const bool to_device = d == RelayDirection::kClientToDevice;
    Pieces& pieces = to_device ? from_client_ : from_device_;
    const bool greeted = pieces.greeted();
    Bytes out;
    for (auto& piece : pieces.Take(bytes)) {
      if (!greeted && out.empty()) {
        Greeting(to_device, piece);
      } else {
        Reseal(to_device, piece);
      }
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  }
  // The types of the messages it could read, each way.
  std::vector<p2p::Message> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool broken() {
    std::lock_guard lock(mutex_);
    return broken_;
  }

 private:
  void Greeting(bool to_device, Bytes& piece) {
    uint8_t* body = piece.data() + p2p::kHeaderSize;
    if (to_device) {
      std::copy(body + p2p::kUidField, body + p2p::kUidField + p2p::kPublicKeySize, client_key_.begin());
      connect_from_client_.assign(body, piece.data() + piece.size());
      std::copy(toward_device_.public_key().begin(), toward_device_.public_key().end(),
                body + p2p::kUidField);
      connect_to_device_.assign(body, piece.data() + piece.size());
      return;
    }
    p2p::PublicKey device_key{};
    std::copy(body + p2p::kNonceSize, body + p2p::kNonceSize + p2p::kPublicKeySize, device_key.begin());
    const Bytes hello_from_device(body, piece.data() + piece.size());
    std::copy(toward_client_.public_key().begin(), toward_client_.public_key().end(), body + p2p::kNonceSize);
    const Bytes hello_to_client(body, piece.data() + piece.size());
    const auto with_client = p2p::DeriveSessionKeys(
        *toward_client_.Agree(client_key_), p2p::GreetingTranscript(connect_from_client_, hello_to_client));
    const auto with_device = p2p::DeriveSessionKeys(
        *toward_device_.Agree(device_key), p2p::GreetingTranscript(connect_to_device_, hello_from_device));
    open_client_.emplace(with_client->client_to_device, p2p::kClientToDevice);
    seal_device_.emplace(with_device->client_to_device, p2p::kClientToDevice);
    open_device_.emplace(with_device->device_to_client, p2p::kDeviceToClient);
    seal_client_.emplace(with_client->device_to_client, p2p::kDeviceToClient);
  }

  void Reseal(bool to_device, Bytes& piece) {
    auto& opener = to_device ? open_client_ : open_device_;
    auto& sealer = to_device ? seal_device_ : seal_client_;
    if (!opener || !sealer) {
      broken_ = true;
      return;
    }
    const auto m =
        opener->Open(piece.data(), piece.data() + p2p::kRecordHead, piece.size() - p2p::kRecordHead);
    if (!m) {
      broken_ = true;
      return;
    }
    seen_.push_back(*m);
    piece = sealer->Seal(m->header, m->body.data(), m->body.size());
  }

  std::mutex mutex_;
  Pieces from_client_, from_device_;
  const p2p::EphemeralKey toward_client_, toward_device_;
  p2p::PublicKey client_key_{};
  Bytes connect_from_client_, connect_to_device_;
  std::optional<p2p::RecordOpener> open_client_, open_device_;
  std::optional<p2p::RecordSealer> seal_device_, seal_client_;
  std::vector<p2p::Message> seen_;
  bool broken_ = false;
};

TEST_F(P2pTest, ARelayWithKeysOfItsOwnCannotOpenAChannel) {
  auto swapper = std::make_shared<KeySwapper>();
  SetRelayFilter([swapper](RelayDirection d, Bytes bytes) { return (*swapper)(d, bytes); });
  AddDevice("CAM-MIDDLE-0001", false);
  const int sid = IOTC_Connect_ByUID("CAM-MIDDLE-0001");
  ASSERT_GE(sid, 0);
  sessions_.push_back(sid);
  unsigned type = 0;
  // The right password: the proofs cover keys the two ends did not share.
  EXPECT_EQ(avClientStart2(sid, "admin", kDevicePassword, 2, &type, 0, nullptr), AV_ERR_WRONG_PASSWORD);
  EXPECT_FALSE(swapper->broken());
  const auto opens = agents_[0]->Opens();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].refused, p2p::kReasonBadProof);
  // It read the open and the refusal, and nothing of any channel.
  const auto seen = swapper->Seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].header.type, p2p::Msg::kOpen);
  for (const auto& m : seen) {
    EXPECT_NE(m.header.type, p2p::Msg::kIoctrl);
    EXPECT_FALSE(Holds(m.body, BytesOf(kDevicePassword)));
  }
}

// What the device answers on a raw connection to its direct port.
TEST_F(P2pTest, TheDeviceAnswersOnlyOurClientsGreeting) {
  auto* agent = AddDevice("CAM-GREET-0001");
  const p2p::EphemeralKey key;
  ASSERT_TRUE(key.ok());
  auto connect = [&](uint32_t version, Bytes body) {
    p2p::Header h;
    h.type = p2p::Msg::kConnect;
    h.value = version;
    return p2p::Encode(h, body.data(), body.size());
  };
  const Bytes good = p2p::ConnectBody({"CAM-GREET-0001", key.public_key()});
  Bytes zero_key = good;
  std::fill(zero_key.begin() + p2p::kUidField, zero_key.end(), 0);
  Bytes longer = good;
  longer.push_back(0);
  struct Case {
    const char* what;
    Bytes bytes;
    bool answered;
  };
  const Case cases[] = {
      {"our greeting", connect(p2p::kProtocolVersion, good), true},
      {"the first version", connect(1, p2p::UidBody("CAM-GREET-0001")), false},
      {"a key too short", connect(p2p::kProtocolVersion, Bytes(good.begin(), good.end() - 1)), false},
      {"a byte more", connect(p2p::kProtocolVersion, longer), false},
      {"a key that agrees on nothing", connect(p2p::kProtocolVersion, zero_key), false},
      {"another device's UID",
       connect(p2p::kProtocolVersion, p2p::ConnectBody({"CAM-OTHER-0001", key.public_key()})), false},
      {"a greeting announcing 1 MiB", connect(p2p::kProtocolVersion, Bytes(1 << 20, 1)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p2p::net::Fd fd = p2p::net::Connect("127.0.0.1", agent->direct_port(), 2000);
    ASSERT_TRUE(fd.open());
    // The 1 MiB greeting is refused on its header: only that goes out.
    const std::size_t send = c.bytes.size() > 4096 ? p2p::kHeaderSize : c.bytes.size();
    ASSERT_TRUE(p2p::net::SendAll(fd.get(), c.bytes.data(), send, 2000));
    p2p::Message hello;
    const auto r = p2p::net::ReadMessage(fd.get(), &hello, 256, 5000);
    if (c.answered) {
      ASSERT_EQ(r, p2p::net::Read::kOk);
      EXPECT_EQ(hello.header.type, p2p::Msg::kHello);
      EXPECT_EQ(hello.header.value, p2p::kProtocolVersion);
      p2p::HelloAnswer a;
      EXPECT_TRUE(p2p::ReadHelloBody(hello.body, &a));
    } else {
      EXPECT_EQ(r, p2p::net::Read::kClosed);
    }
  }
}

TEST(SealedRecordTest, BoundsOfLengthsAndMessages) {
  struct LengthCase {
    uint32_t n;
    bool ok;
  };
  for (const auto& c :
       {LengthCase{0, false}, LengthCase{11, false}, LengthCase{12, true}, LengthCase{p2p::kMaxSealed, true},
        LengthCase{p2p::kMaxSealed + 1, false}, LengthCase{0xFFFFFFFFu, false}}) {
    uint8_t head[4];
    p2p::Put32(head, c.n);
    EXPECT_EQ(p2p::SealedLength(head).has_value(), c.ok) << c.n;
  }
  p2p::Header h;
  h.type = p2p::Msg::kIoctrl;
  const Bytes three = p2p::Encode(h, "abc", 3);
  struct MessageCase {
    const char* what;
    Bytes bytes;
    bool ok;
  };
  Bytes claims_more = three;
  p2p::Put32(claims_more.data() + 8, 4);
  Bytes claims_less = three;
  p2p::Put32(claims_less.data() + 8, 2);
  Bytes claims_huge = three;
  p2p::Put32(claims_huge.data() + 8, 0xFFFFFFF0u);
  const MessageCase cases[] = {
      {"whole", three, true},
      {"short of a header", Bytes(three.begin(), three.begin() + 11), false},
      {"body shorter than announced", claims_more, false},
      {"body longer than announced", claims_less, false},
      {"a huge announced body", claims_huge, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto m = p2p::ReadPlainMessage(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(m.has_value(), c.ok);
    if (m) {
      EXPECT_EQ(m->header.type, p2p::Msg::kIoctrl);
      EXPECT_EQ(m->body, BytesOf("abc"));
    }
  }
}

TEST(SealedRecordTest, RecordsOpenOnceInOrderUnderTheirOwnKeyAndDirection) {
  p2p::SessionKey key{};
  key[0] = 7;
  p2p::SessionKey other = key;
  other[31] = 1;
  p2p::RecordSealer sealer(key, p2p::kClientToDevice);
  p2p::Header h;
  h.type = p2p::Msg::kIoctrl;
  h.value = 42;
  const Bytes first = sealer.Seal(h, "first", 5);
  const Bytes second = sealer.Seal(h, "second", 6);
  ASSERT_EQ(first.size(), p2p::kRecordHead + p2p::kHeaderSize + 5 + p2p::kTagSize);
  auto open = [](p2p::RecordOpener& o, const Bytes& r) {
    return o.Open(r.data(), r.data() + p2p::kRecordHead, r.size() - p2p::kRecordHead);
  };
  {
    p2p::RecordOpener o(key, p2p::kClientToDevice);
    const auto a = open(o, first);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->header.value, 42u);
    EXPECT_EQ(a->body, BytesOf("first"));
    const auto b = open(o, second);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->body, BytesOf("second"));
  }
  struct Case {
    const char* what;
    p2p::SessionKey key;
    uint32_t direction;
    std::vector<const Bytes*> records;  // the last one must fail
  };
  const Case cases[] = {
      {"another key", other, p2p::kClientToDevice, {&first}},
      {"the other direction", key, p2p::kDeviceToClient, {&first}},
      {"the second first", key, p2p::kClientToDevice, {&second}},
      {"the first again", key, p2p::kClientToDevice, {&first, &first}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p2p::RecordOpener o(c.key, c.direction);
    for (std::size_t i = 0; i + 1 < c.records.size(); ++i) ASSERT_TRUE(open(o, *c.records[i]));
    EXPECT_FALSE(open(o, *c.records.back()));
    // Nothing opens after a failure, not even the record that was due.
    EXPECT_FALSE(open(o, c.records.size() == 1 ? first : second));
  }
  // A record cut short or with a byte more does not open.
  p2p::RecordOpener o(key, p2p::kClientToDevice);
  EXPECT_FALSE(o.Open(first.data(), first.data() + p2p::kRecordHead, first.size() - p2p::kRecordHead - 1));
}

}  // namespace
}  // namespace palomer::test
