// Flow of frames over our peer-to-peer service: the channel window that
// keeps queues bounded without losing bulk data, dropped live frames,
// buffer clearing, and the search of registered devices.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "client_channel.h"
#include "p2p_world.h"
#include "wire.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

// The last argument of SendFrame is true here, which makes a full window hold the sender back
// instead of costing a frame. The sender runs on its own thread because it can finish only while
// this one reads.
TEST_F(P2pTest, BulkFramesWaitForTheWindowAndAllArrive) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-BULK-00001", 10, &ch);
  ASSERT_NE(dev, nullptr);
  constexpr int kFrames = 60;
  constexpr std::size_t kSize = 100 * 1024;  // 6 MB in all, three windows
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (int i = 0; i < kFrames; ++i) {
      // Each frame is filled with its own number, so the reader can tell a mixed-up payload from a
      // mixed-up frame header.
      const auto bytes = FrameBytes(kSize, static_cast<uint8_t>(i));
      if (dev->SendFrame(false, Numbered(i), bytes.data(), bytes.size(), true) != p2p::DeviceChannel::Sent::kSent)
        return;
      ++sent;
    }
  });
  // Nobody reads yet: the device stops at the window.
  std::this_thread::sleep_for(400ms);
  // The window may be overrun by one frame at most, counted with its info block. The second check
  // proves that the sender really was stopped and had not simply finished.
  EXPECT_LE(sent.load() * (kSize + p2p::kFrameInfoSize), p2p::kChannelWindow + kSize + p2p::kFrameInfoSize);
  EXPECT_LT(sent.load(), kFrames);

  std::vector<char> buffer(204800);
  for (int i = 0; i < kFrames; ++i) {
    unsigned number = 0;
    ASSERT_EQ(NextVideo(ch, buffer, &number), static_cast<int>(kSize)) << "frame " << i;
    ASSERT_EQ(number, static_cast<unsigned>(i));
    ASSERT_EQ(static_cast<uint8_t>(buffer[0]), static_cast<uint8_t>(i));
  }
  // Joined only after all reads, since it is the reading that makes room for the remaining frames.
  sender.join();
  EXPECT_EQ(sent.load(), kFrames);
}

// With the last argument false, SendFrame drops a frame that finds no room and says so. Nobody
// reads during the 30 sends of 200 KB, so the window has to fill up.
TEST_F(P2pTest, LiveFramesBeyondTheWindowAreDroppedAndReported) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-LIVE-00001", 1, &ch);
  ASSERT_NE(dev, nullptr);
  int dropped = 0;
  const auto bytes = FrameBytes(200 * 1024, 0);
  for (int i = 0; i < 30; ++i)
    if (dev->SendFrame(false, Numbered(i), bytes.data(), bytes.size(), false) == p2p::DeviceChannel::Sent::kDropped)
      ++dropped;
  EXPECT_GT(dropped, 0);
  std::vector<char> buffer(204800);
  unsigned number = 0;
  unsigned last = 0;
  // Exactly the frames not reported as dropped must arrive. Their numbers may have gaps but have
  // to rise.
  for (int i = 0; i < 30 - dropped; ++i) {
    ASSERT_EQ(NextVideo(ch, buffer, &number), 200 * 1024);
    // The first frame can be number 0, which is not greater than the starting value of last.
    if (i > 0) {
      EXPECT_GT(number, last);
    }
    last = number;
  }
  // Once the receiver caught up there is room again; the next frame comes behind the loss notice.
  ASSERT_EQ(dev->SendFrame(false, Numbered(99), bytes.data(), 10, true), p2p::DeviceChannel::Sent::kSent);
  // The loss is reported once, as an error in place of a frame, and the read after it gives the
  // new frame of 10 bytes.
  EXPECT_EQ(NextVideo(ch, buffer, &number), AV_ERR_LOST_FRAME);
  EXPECT_EQ(NextVideo(ch, buffer, &number), 10);
  EXPECT_EQ(number, 99u);
}

TEST_F(P2pTest, CleaningDropsWhatWasQueuedAndWhatWasOnTheWay) {
  int ch = -1;
  const auto dev = DeviceWithChannel("CAM-CLEAN-0001", 6, &ch);
  ASSERT_NE(dev, nullptr);
  const auto bytes = FrameBytes(500, 0);
  for (int i = 0; i < 5; ++i) dev->SendFrame(false, Numbered(i), bytes.data(), bytes.size(), true);
  ASSERT_EQ(dev->SendIoctrl(5, "old", 3), true);
  // Gives the frames and the message time to reach the client, so that the cleaning finds
  // something queued.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(avClientCleanBuf(ch), 0);
  std::vector<char> buffer(1000);
  unsigned number = 0;
  int a, e, ia;
  char info[32];
  EXPECT_EQ(avRecvFrameData2(ch, buffer.data(), 1000, &a, &e, info, 32, &ia, &number), AV_ERR_NO_FRAME);
  char b[8];
  unsigned type;
  EXPECT_EQ(avRecvIOCtrl(ch, &type, b, sizeof b, 50), AV_ERR_NO_MESSAGE);
  // The device heard of it; what it sends afterwards arrives.
  for (int i = 0; i < 2000 && device_.Cleans().empty(); ++i) std::this_thread::sleep_for(5ms);
  // One call to avClientCleanBuf reaches the device as a single notice covering video, audio and
  // control messages.
  ASSERT_EQ(device_.Cleans().size(), 1u);
  EXPECT_EQ(device_.Cleans()[0], p2p::kVideoFlag | p2p::kAudioFlag | p2p::kIoctrlFlag);
  // Sent only after the device has seen the notice; an earlier frame could still count as on the
  // way and be dropped.
  dev->SendFrame(false, Numbered(7), bytes.data(), bytes.size(), true);
  EXPECT_EQ(NextVideo(ch, buffer, &number), 500);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(avClientCleanVideoBuf(ch), 0);
  EXPECT_EQ(avClientCleanBuf(12345), AV_ERR_INVALID_CHANNEL);
}

TEST_F(P2pTest, SearchListsTheRegisteredDevices) {
  std::set<std::string> uids = {"CAM-SEARCH-0001", "CAM-SEARCH-0002", "CAM-SEARCH-0003"};
  std::map<std::string, uint16_t> ports;
  for (const auto& uid : uids) ports[uid] = AddDevice(uid)->direct_port();
  // The filler byte makes any write behind the last record visible: with three devices found, the
  // fourth record must still hold 0xEE.
  std::vector<unsigned char> table(1024 * IOTC_LAN_RECORD_SIZE, 0xEE);
  const int n = IOTC_Lan_Search(table.data(), 1024, 300);
  ASSERT_EQ(n, 3);
  std::set<std::string> found;
  for (int i = 0; i < n; ++i) {
    const unsigned char* r = table.data() + i * IOTC_LAN_RECORD_SIZE;
    const std::string uid = p2p::GetText(r + IOTC_LAN_UID_OFFSET, 21);
    found.insert(uid);
    EXPECT_EQ(p2p::GetText(r + IOTC_LAN_IP_OFFSET, 16), "127.0.0.1");
    EXPECT_EQ(p2p::Get16(r + IOTC_LAN_PORT_OFFSET), ports[uid]);
    EXPECT_EQ(r[39], 0);
    EXPECT_EQ(r[41], 0);
  }
  EXPECT_EQ(found, uids);
  EXPECT_EQ(table[3 * IOTC_LAN_RECORD_SIZE], 0xEE);  // nothing written past the records
  // The second argument is the room in records, so three registered devices give 2 here. No table,
  // or no room at all, is an invalid argument and not an empty result.
  EXPECT_EQ(IOTC_Lan_Search(table.data(), 2, 300), 2);
  EXPECT_EQ(IOTC_Lan_Search(nullptr, 2, 300), IOTC_ERR_INVALID_ARG);
  EXPECT_EQ(IOTC_Lan_Search(table.data(), 0, 300), IOTC_ERR_INVALID_ARG);

  // An agent that goes away leaves the list.
  agents_.pop_back();
  // The service notices the departure a little later, so the test polls for up to 20 s before it
  // searches again.
  for (int i = 0; i < 2000 && service_->Registered().size() != 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(IOTC_Lan_Search(table.data(), 1024, 300), 2);
}

TEST_F(P2pTest, ADeviceRegistersAgainWhenTheServiceComesBack) {
  AddDevice("CAM-AGAIN-0001");
  // Noted before the stop: the new service has to come up at the same address and port, because
  // the device is not told of any other.
  const std::string address = service_->address();
  const uint16_t port = service_->port();
  service_->Stop();
  p2p::ServiceOptions options;
  options.port = port;
  service_ = std::make_unique<p2p::RendezvousService>(options);
  ASSERT_TRUE(service_->Start());
  ASSERT_EQ(service_->address(), address);
  ASSERT_TRUE(service_->WaitRegistered(1, 5000));
  EXPECT_GE(OpenChannel("CAM-AGAIN-0001", 0), 0);
}

// Eight threads, four to each device, open one session apiece and run four channels in it one
// after another, each echoing one byte.
TEST_F(P2pTest, ManySessionsAndChannelsAtOnce) {
  AddDevice("CAM-MANY-00001");
  AddDevice("CAM-MANY-00002", false);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string uid = t % 2 == 0 ? "CAM-MANY-00001" : "CAM-MANY-00002";
      const int sid = IOTC_Connect_ByUID(uid.c_str());
      if (sid < 0) return;
      unsigned type;
      int ok = 0;
      for (int c = 0; c < 4; ++c) {
        const int ch = avClientStart2(sid, "admin", kDevicePassword, 5, &type, static_cast<unsigned char>(c), nullptr);
        if (ch < 0) continue;
        char b[8];
        // The reply must be 1 byte long, like the message sent. A channel that fails is skipped,
        // which leaves ok below 4 and the thread out of the final count.
        if (avSendIOCtrl(ch, kEchoType, "m", 1) == 0 && avRecvIOCtrl(ch, &type, b, sizeof b, 5000) == 1) ++ok;
        avClientStop(ch);
      }
      IOTC_Session_Close(sid);
      if (ok == 4) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

}  // namespace
}  // namespace palomer::test
