// Sessions, channels and their codes over our peer-to-peer service, against
// a real rendezvous service and device agents on loopback.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "p2p_world.h"
#include "wire.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

// Waits until the channel reports `code` (after draining what it held).
bool WaitVideoCode(int ch, int code) {
  std::vector<char> buffer(4096);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    const int r = NextVideo(ch, buffer);
    if (r == code) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class KeepAliveTest : public P2pTest {
 protected:
  // Channel 0 of a new device, with the client's keep-alive times shortened.
  int QuickKeepAliveChannel(const std::string& uid, int keepalive_ms, int dead_ms) {
    p2p::ClientTiming timing;
    timing.keepalive_ms = keepalive_ms;
    timing.session_dead_ms = dead_ms;
    p2p::SetClientTiming(timing);
    AddDevice(uid);
    return OpenChannel(uid, 0);
  }
};

TEST_F(P2pTest, DirectSessionCarriesIoctrlBothWays) {
  AddDevice("CAM-DIRECT-0001");
  const int ch = OpenChannel("CAM-DIRECT-0001", 0);
  ASSERT_GE(ch, 0);
  const std::string text = "hello device";
  ASSERT_EQ(avSendIOCtrl(ch, kEchoType, text.data(), static_cast<int>(text.size())), 0);
  char buffer[4096];
  unsigned type = 0;
  const int n = avRecvIOCtrl(ch, &type, buffer, sizeof buffer, 5000);
  ASSERT_EQ(n, static_cast<int>(text.size()));
  EXPECT_EQ(type, kEchoType + 1);
  EXPECT_EQ(std::string(buffer, n), text);
  EXPECT_EQ(service_->relays_spliced(), 0);
}

TEST_F(P2pTest, OutwardOnlyDeviceIsReachedThroughTheRelay) {
  AddDevice("CAM-RELAY-0001", false);
  const int ch = OpenChannel("CAM-RELAY-0001", 3);
  ASSERT_GE(ch, 0);
  ASSERT_EQ(avSendIOCtrl(ch, kEchoType, "x", 1), 0);
  char buffer[16];
  unsigned type = 0;
  EXPECT_EQ(avRecvIOCtrl(ch, &type, buffer, sizeof buffer, 5000), 1);
  EXPECT_EQ(service_->relays_spliced(), 1);
  ASSERT_NE(device_.WaitChannel(3), nullptr);
}

TEST_F(P2pTest, SessionFailuresHaveTheirCodes) {
  AddDevice("CAM-KNOWN-0001");
  EXPECT_EQ(IOTC_Connect_ByUID("CAM-UNKNOWN-01"), IOTC_ERR_UNKNOWN_DEVICE);
  EXPECT_EQ(IOTC_Connect_ByUID(""), IOTC_ERR_INVALID_ARG);
  EXPECT_EQ(IOTC_Connect_ByUID("THIS-UID-IS-FAR-TOO-LONG"), IOTC_ERR_INVALID_ARG);
  EXPECT_EQ(IOTC_Connect_ByUID(nullptr), IOTC_ERR_INVALID_ARG);
  EXPECT_EQ(avClientStart2(77, "admin", "x", 1, nullptr, 0, nullptr), IOTC_ERR_SESSION_CLOSED);
  EXPECT_EQ(IOTC_Session_Close(77), IOTC_ERR_SESSION_CLOSED);

  const int sid = IOTC_Connect_ByUID("CAM-KNOWN-0001");
  ASSERT_GE(sid, 0);
  sessions_.push_back(sid);
  unsigned type = 0;
  EXPECT_EQ(avClientStart2(sid, "admin", kDevicePassword, 1, &type, 250, nullptr), AV_ERR_NO_SERVICE);
  EXPECT_EQ(avClientStart2(sid, "operator", kDevicePassword, 1, &type, 0, nullptr), AV_ERR_WRONG_PASSWORD);

  // Nothing listens where the service is said to be.
  service_->Stop();
  EXPECT_EQ(IOTC_Connect_ByUID("CAM-KNOWN-0001"), IOTC_ERR_SERVICE_UNREACHABLE);
}

TEST_F(P2pTest, NothingWorksBeforeStartOrAfterShutDown) {
  AddDevice("CAM-LIFE-0001");
  const int ch = OpenChannel("CAM-LIFE-0001", 0);
  ASSERT_GE(ch, 0);
  avDeInitialize();
  IOTC_DeInitialize();
  char b[8];
  unsigned type;
  EXPECT_EQ(avSendIOCtrl(ch, kEchoType, "x", 1), AV_ERR_NOT_INITIALIZED);
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 10), AV_ERR_NOT_INITIALIZED);
  EXPECT_EQ(IOTC_Connect_ByUID("CAM-LIFE-0001"), IOTC_ERR_NOT_INITIALIZED);
  unsigned char table[42];
  EXPECT_EQ(IOTC_Lan_Search(table, 1, 300), IOTC_ERR_NOT_INITIALIZED);
  EXPECT_TRUE(device_.WaitClosed(0));
  sessions_.clear();
  // And again.
  ASSERT_EQ(IOTC_Initialize2(0), 0);
  ASSERT_EQ(avInitialize(16), 16);
  EXPECT_GE(OpenChannel("CAM-LIFE-0001", 0), 0);
}

TEST_F(P2pTest, FramesArriveInOrderWithTheirInformation) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-FRAMES-001", 1, &ch);
  ASSERT_NE(dev, nullptr);
  for (uint32_t i = 0; i < 5; ++i) {
    const auto bytes = FrameBytes(1000 + i, static_cast<uint8_t>(i));
    ASSERT_EQ(dev->SendFrame(false, Numbered(i, 0x100000000ull * i + 40 * i, i == 0), bytes.data(), bytes.size(), true),
              p2p::DeviceChannel::Sent::kSent);
  }
  std::vector<char> buffer(204800);
  for (uint32_t i = 0; i < 5; ++i) {
    char info[32];
    unsigned number = 0;
    int actual = 0, expected = 0;
    ASSERT_EQ(NextVideo(ch, buffer, &number, info, &actual, &expected), static_cast<int>(1000 + i));
    EXPECT_EQ(number, i);
    EXPECT_EQ(actual, static_cast<int>(1000 + i));
    EXPECT_EQ(expected, static_cast<int>(1000 + i));
    const auto f = p2p::DecodeFrameInfo(reinterpret_cast<uint8_t*>(info));
    EXPECT_EQ(f.timestamp_ms, 0x100000000ull * i + 40 * i);
    EXPECT_EQ(f.key_frame, i == 0);
    const auto want = FrameBytes(1000 + i, static_cast<uint8_t>(i));
    EXPECT_EQ(std::memcmp(buffer.data(), want.data(), want.size()), 0);
  }
  int a, e, ia;
  char info[32];
  unsigned n;
  EXPECT_EQ(avRecvFrameData2(ch, buffer.data(), 100, &a, &e, info, 32, &ia, &n), AV_ERR_NO_FRAME);

  // Audio goes its own way.
  const auto audio = FrameBytes(320, 9);
  ASSERT_EQ(dev->SendFrame(true, Numbered(0, 40), audio.data(), audio.size(), true), p2p::DeviceChannel::Sent::kSent);
  char abuf[1024];
  EXPECT_EQ(NextAudio(ch, abuf, sizeof abuf), 320);
}

// What a receiver sees for frames the device marks or drops.
TEST_F(P2pTest, FrameCodesTable) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-CODES-0001", 2, &ch);
  ASSERT_NE(dev, nullptr);
  const auto small = FrameBytes(100, 1);
  const auto big = FrameBytes(300000, 2);
  dev->SendFrame(false, Numbered(1, 0), small.data(), small.size(), true);
  dev->SendFrame(false, Numbered(2, 0), big.data(), big.size(), true);  // larger than the buffer
  dev->SendFrame(false, Numbered(3, 0), small.data(), small.size(), true, p2p::kFrameIncomplete);
  dev->SendLost(p2p::kVideoFlag);
  dev->SendFrame(false, Numbered(4, 0), small.data(), small.size(), true);
  const auto oversize_audio = FrameBytes(2000, 3);
  dev->SendFrame(true, Numbered(5, 0), oversize_audio.data(), oversize_audio.size(), true);

  std::vector<char> buffer(204800);
  int actual = 0, expected = 0;
  unsigned number = 0;
  EXPECT_EQ(NextVideo(ch, buffer, &number, nullptr, &actual, &expected), 100);
  EXPECT_EQ(NextVideo(ch, buffer, &number, nullptr, &actual, &expected), AV_ERR_INCOMPLETE_FRAME);
  EXPECT_EQ(actual, 204800);
  EXPECT_EQ(expected, 300000);
  EXPECT_EQ(number, 2u);
  EXPECT_EQ(std::memcmp(buffer.data(), big.data(), 204800), 0);
  EXPECT_EQ(NextVideo(ch, buffer, &number, nullptr, &actual, &expected), AV_ERR_INCOMPLETE_FRAME);
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(NextVideo(ch, buffer), AV_ERR_LOST_FRAME);
  EXPECT_EQ(NextVideo(ch, buffer, &number), 100);
  EXPECT_EQ(number, 4u);
  char abuf[1024];
  EXPECT_EQ(NextAudio(ch, abuf, sizeof abuf), AV_ERR_LOST_FRAME);  // an audio frame that does not fit is dropped
}

TEST_F(P2pTest, EndsOfChannelsAndSessions) {
  AddDevice("CAM-ENDS-00001");
  // The device closes one channel: what it queued first, then -20015.
  const int a = OpenChannel("CAM-ENDS-00001", 1);
  ASSERT_GE(a, 0);
  auto dev = device_.WaitChannel(1);
  const auto bytes = FrameBytes(10, 0);
  dev->SendFrame(false, Numbered(1, 0), bytes.data(), bytes.size(), true);
  dev->Close();
  std::vector<char> buffer(64);
  EXPECT_EQ(NextVideo(a, buffer), 10);
  EXPECT_TRUE(WaitVideoCode(a, AV_ERR_CHANNEL_CLOSED));
  char b[8];
  unsigned type;
  EXPECT_EQ(avRecvIOCtrl(a, &type, b, sizeof b, 10), AV_ERR_CHANNEL_CLOSED);
  EXPECT_EQ(avSendIOCtrl(a, 1, "x", 1), AV_ERR_CHANNEL_CLOSED);
  EXPECT_EQ(avClientStop(a), 0);
  EXPECT_EQ(avClientStop(a), AV_ERR_INVALID_CHANNEL);

  // The device says goodbye: -20015 on every channel.
  int sid = -1;
  const int c = OpenChannel("CAM-ENDS-00001", 2, &sid);
  ASSERT_GE(c, 0);
  agents_[0]->EndSessions();
  EXPECT_TRUE(WaitVideoCode(c, AV_ERR_CHANNEL_CLOSED));

  // The connection drops: -20016.
  const int d = OpenChannel("CAM-ENDS-00001", 3);
  ASSERT_GE(d, 0);
  ASSERT_NE(device_.WaitChannel(3), nullptr);
  agents_[0]->DropSessions();
  EXPECT_TRUE(WaitVideoCode(d, AV_ERR_SESSION_LOST));

  // Closed on this side: -14 on what is left of it.
  int sid2 = -1;
  const int e = OpenChannel("CAM-ENDS-00001", 4, &sid2);
  ASSERT_GE(e, 0);
  EXPECT_EQ(IOTC_Session_Close(sid2), 0);
  EXPECT_EQ(NextVideo(e, buffer), IOTC_ERR_SESSION_CLOSED);
  EXPECT_EQ(avRecvIOCtrl(e, &type, b, sizeof b, 10), IOTC_ERR_SESSION_CLOSED);
  EXPECT_TRUE(device_.WaitClosed(4));
}

TEST_F(KeepAliveTest, ASilentDeviceIsFoundLost) {
  const int ch = QuickKeepAliveChannel("CAM-SILENT-001", 100, 600);
  ASSERT_GE(ch, 0);
  agents_[0]->SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitVideoCode(ch, AV_ERR_SESSION_LOST));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(KeepAliveTest, KeepAliveHoldsAQuietSession) {
  const int ch = QuickKeepAliveChannel("CAM-QUIET-0001", 50, 400);
  ASSERT_GE(ch, 0);
  char b[8];
  unsigned type;
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 1200), AV_ERR_NO_MESSAGE);
  EXPECT_EQ(avSendIOCtrl(ch, kEchoType, "k", 1), 0);
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 5000), 1);
}

TEST_F(P2pTest, AnAnnouncedBodyBeyondTheLimitEndsTheSession) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-HUGE-00001", 1, &ch);
  ASSERT_NE(dev, nullptr);
  // A header announcing more than any message may carry; its body never comes.
  p2p::Header lie;
  lie.type = p2p::Msg::kVideo;
  lie.channel = dev->id();
  lie.length = p2p::kMaxBody + 1;
  std::vector<uint8_t> raw(p2p::kHeaderSize);
  p2p::WriteHeader(raw.data(), lie);
  ASSERT_TRUE(dev->SendRawBytes(raw));
  EXPECT_TRUE(WaitVideoCode(ch, AV_ERR_SESSION_LOST));
}

TEST_F(P2pTest, WaitsAreBounded) {
  AddDevice("CAM-WAIT-00001");
  const int ch = OpenChannel("CAM-WAIT-00001", 0);
  ASSERT_GE(ch, 0);
  char b[8];
  unsigned type = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 200), AV_ERR_NO_MESSAGE);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(spent, 150ms);
  EXPECT_LT(spent, 3s);
  // An I/O control larger than the buffer is dropped with its own code.
  const auto big = FrameBytes(100, 0);
  ASSERT_EQ(avSendIOCtrl(ch, kEchoType, reinterpret_cast<const char*>(big.data()), 100), 0);
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 5000), AV_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 50), AV_ERR_NO_MESSAGE);
  EXPECT_EQ(avSendIOCtrl(ch, 1, nullptr, 5), AV_ERR_INVALID_ARG);
  EXPECT_EQ(avSendIOCtrl(ch, 1, "x", -1), AV_ERR_INVALID_ARG);
  EXPECT_EQ(avSendIOCtrl(ch, 1, reinterpret_cast<const char*>(FrameBytes(20000, 0).data()), 20000),
            AV_ERR_INVALID_ARG);
  EXPECT_EQ(avRecvIOCtrl(4000, &type, b, sizeof b, 10), AV_ERR_INVALID_CHANNEL);
}

}  // namespace
}  // namespace palomer::test
