// The RTP receivers over a connection and over UDP: what reaches the
// events, how the stream ends (lost once, or stopped), and how quickly a
// stop takes effect.
#include "jw_net/live_client/rtp_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "live_recorder.h"

namespace palomer::test {
namespace {

using jwnet::live::RtpReceiver;
using Clock = std::chrono::steady_clock;

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void CloseDevice() {
    close(fds[1]);
    fds[1] = -1;
  }
  int client() const { return fds[0]; }
  int device() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

RtpReceiver::Options Options(LiveRecorder* r, int packing, int timeout_ms) {
  RtpReceiver::Options o;
  o.packing = packing;
  o.receive_timeout_ms = timeout_ms;
  o.info.width = 704;
  o.events = r;
  return o;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

int BoundUdp(uint16_t* port);
void SendUdp(uint16_t port, const std::vector<uint8_t>& bytes, const char* from = "127.0.0.1");

int CountState(const LiveRecorder& r, int state) {
  int n = 0;
  for (const auto& s : r.Notifies()) n += s.state == state;
  return n;
}

TEST(RtpReceiverTcp, DeliversEachKindOfPayload) {
  SocketPair pair;
  LiveRecorder rec;
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 1, 2, 3};
  const auto first = Frame(MakeRtp(96, true, 1, 3600, frame), 3);
  auto receiver = RtpReceiver::CreateTcp(pair.client(), first, Options(&rec, 3, 5000));
  ASSERT_TRUE(receiver);
  ASSERT_EQ(receiver->Start(), 0);

  auto sender_report = MakeRtp(0, false, 1, 1, {0, 0, 0, 0});
  sender_report[1] = 200;
  const auto two_in_one = Cat({Frame(MakeRtp(0, true, 7, 320, {0xD5, 0xD5}), 3, 2),
                               Frame(MakeRtp(107, true, 8, 9, {'a', 'l'}), 3, 4),
                               Frame(sender_report, 3, 1),
                               Frame({0x80, 96, 0, 1, 0, 0, 0, 0}, 3),  // shorter than an RTP header
                               Frame(MakeRtp(26, true, 9, 10, {'j'}), 3)});
  ASSERT_TRUE(SendBytes(pair.device(), two_in_one));
  // One frame in three pieces.
  const auto split = Frame(MakeRtp(96, true, 2, 7200, frame), 3);
  for (std::size_t at : {0, 3, 9}) {
    const std::size_t end = at == 9 ? split.size() : (at == 0 ? 3 : 9);
    ASSERT_TRUE(SendBytes(pair.device(), {split.begin() + static_cast<long>(at), split.begin() + static_cast<long>(end)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(rec.WaitForFrames(1, 2));
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.Messages().size() >= 2; }));
  receiver->Stop();

  const auto video = rec.Frames(1);
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[0].bytes, frame);
  EXPECT_EQ(video[0].timestamp, 3600u);
  EXPECT_EQ(video[0].info.width, 704u);
  EXPECT_EQ(video[1].timestamp, 7200u);
  const auto audio = rec.Frames(2);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].bytes, std::vector<uint8_t>({0xD5, 0xD5}));
  const auto messages = rec.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, 16);
  EXPECT_EQ(messages[0].bytes, std::vector<uint8_t>({'a', 'l'}));
  EXPECT_EQ(messages[1].type, 255);
  EXPECT_EQ(rec.lost(), 0);
  EXPECT_EQ(CountState(rec, 4), 1);
  EXPECT_EQ(CountState(rec, 3), 0);
}

TEST(RtpReceiverTcp, Packing4AndLargeFrames) {
  SocketPair pair;
  LiveRecorder rec;
  auto receiver = RtpReceiver::CreateTcp(pair.client(), {}, Options(&rec, 4, 5000));
  ASSERT_TRUE(receiver);
  ASSERT_EQ(receiver->Start(), 0);
  std::vector<uint8_t> big = {0, 0, 0, 1, 0x65};
  big.resize(300000, 0x77);
  std::thread device([&] { SendBytes(pair.device(), Frame(MakeRtp(96, true, 1, 1, big), 4)); });
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  device.join();
  receiver->Stop();
  EXPECT_EQ(rec.Frames(1)[0].bytes, big);
}

TEST(RtpReceiverTcp, PeerClosingLosesTheStreamOnce) {
  SocketPair pair;
  LiveRecorder rec;
  auto receiver = RtpReceiver::CreateTcp(pair.client(), {}, Options(&rec, 3, 5000));
  ASSERT_EQ(receiver->Start(), 0);
  pair.CloseDevice();
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return CountState(r, 3) == 1; }));
  receiver->Stop();
  EXPECT_EQ(rec.lost(), 1);
  const auto n = rec.Notifies();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].state, 3);
  EXPECT_TRUE(n[0].for_session);
}

TEST(RtpReceiverTcp, ThreeSilentWaitsLoseTheStream) {
  SocketPair pair;
  LiveRecorder rec;
  auto receiver = RtpReceiver::CreateTcp(pair.client(), {}, Options(&rec, 3, 200));
  const auto start = Clock::now();
  ASSERT_EQ(receiver->Start(), 0);
  // Data in between resets the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(SendBytes(pair.device(), Frame(MakeRtp(96, true, 1, 1, {0, 0, 1, 0x41}), 3)));
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.lost() == 1; }));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300 + 3 * 200));
  receiver->Stop();
  EXPECT_EQ(CountState(rec, 3), 1);
}

// A device that keeps sending, but never a whole frame, until told to stop.
class Trickler {
 public:
  // Sends `bytes` `piece` bytes at a time, over and over, a pause between
  // the pieces, by `send` (false once the receiver has gone).
  Trickler(std::vector<uint8_t> bytes, std::size_t piece, std::function<bool(const std::vector<uint8_t>&)> send)
      : thread_([this, bytes = std::move(bytes), piece, send = std::move(send)] {
          for (std::size_t at = 0; !stop_;) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (!send({bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)})) return;
            at = (at + n) % bytes.size();
            ++pieces_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~Trickler() {
    stop_ = true;
    thread_.join();
  }
  int pieces() const { return pieces_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> pieces_{0};
  std::thread thread_;
};

// The flow goes on, but brings no whole frame for as long as a silent one is
// given (three waits on a connection, one on UDP): it is lost as a silent
// one is. A flow of device messages alone lives on whole messages.
TEST(RtpReceiver, FlowWithoutWholeFramesIsLostAsSilenceIs) {
  // Sent a byte at a time, the picture takes many times the time a flow is
  // given without a whole frame.
  std::vector<uint8_t> picture = {0, 0, 0, 1, 0x65};
  picture.resize(400, 0x21);
  auto report = MakeRtp(0, false, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0});
  report[1] = 200;  // an RTCP sender report
  // FU-A pieces of one picture whose end never comes.
  const auto first_part = MakeRtp(96, false, 1, 9000, {0x7C, 0x85, 1, 2, 3, 4});
  const auto alarm = MakeRtp(107, true, 1, 1, {'a', 'l'});
  struct Case {
    const char* name;
    bool udp;
    int packing;
    std::vector<uint8_t> bytes;  // sent over and over
    std::size_t piece;           // bytes a send
    bool frames_expected;
    bool lost;
  };
  const Case cases[] = {
      {"a frame one byte at a time", false, 3, Frame(MakeRtp(96, true, 1, 1, picture), 3), 1, true, true},
      {"a frame one byte at a time, 8-byte prefix", false, 4, Frame(MakeRtp(96, true, 1, 1, picture), 4), 1, true,
       true},
      {"reports alone", false, 3, Frame(report, 3), 100, true, true},
      {"the first part of a picture, again and again", false, 3, Frame(first_part, 3), 100, true, true},
      {"device messages where frames are due", false, 3, Frame(alarm, 3, 4), 100, true, true},
      {"device messages on a stream of messages", false, 3, Frame(alarm, 3, 4), 100, false, false},
      {"UDP: reports alone", true, 1, report, 100, true, true},
      {"UDP: the first part of a picture, again and again", true, 1, first_part, 100, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveRecorder rec;
    auto options = Options(&rec, c.packing, 500);
    options.frames_expected = c.frames_expected;
    SocketPair pair;
    uint16_t port = 0;
    std::unique_ptr<RtpReceiver> receiver = c.udp ? RtpReceiver::CreateUdp(BoundUdp(&port), options)
                                                  : RtpReceiver::CreateTcp(pair.client(), {}, options);
    ASSERT_TRUE(receiver);
    ASSERT_EQ(receiver->Start(), 0);
    const int device = pair.device();
    Trickler trickler(c.bytes, c.piece, [&](const std::vector<uint8_t>& piece) {
      if (!c.udp) return SendBytes(device, piece);
      SendUdp(port, piece);
      return true;
    });
    if (c.lost) {
      ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return CountState(r, 3) == 1; }, std::chrono::seconds(60)));
      EXPECT_EQ(rec.lost(), 1);
      EXPECT_GT(trickler.pieces(), 0);
    } else {
      // Messages over several times the time a flow is given without a
      // whole frame.
      ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.Messages().size() >= 200; },
                              std::chrono::seconds(60)));
      EXPECT_EQ(rec.lost(), 0);
    }
    receiver->Stop();
    EXPECT_EQ(CountState(rec, 3) + CountState(rec, 4), 1);
  }
}

TEST(RtpReceiverTcp, WithoutTimeOutOnlyAStopEndsIt) {
  SocketPair pair;
  LiveRecorder rec;
  auto receiver = RtpReceiver::CreateTcp(pair.client(), {}, Options(&rec, 3, -1));
  ASSERT_EQ(receiver->Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // past one 3-second wait
  EXPECT_EQ(rec.lost(), 0);
  const auto before = Clock::now();
  receiver->Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(CountState(rec, 4), 1);
  EXPECT_EQ(rec.lost(), 0);
}

TEST(RtpReceiverTcp, UnknownPackingIsLostAtOnce) {
  for (int packing : {1, 2, 5}) {
    SocketPair pair;
    LiveRecorder rec;
    auto receiver = RtpReceiver::CreateTcp(pair.client(), {}, Options(&rec, packing, 5000));
    ASSERT_EQ(receiver->Start(), 0);
    ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return r.lost() == 1; })) << packing;
  }
}

int BoundUdp(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

void SendUdp(uint16_t port, const std::vector<uint8_t>& bytes, const char* from) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

TEST(RtpReceiverUdp, DatagramsAreBareRtp) {
  LiveRecorder rec;
  uint16_t port = 0;
  auto receiver = RtpReceiver::CreateUdp(BoundUdp(&port), Options(&rec, 3, 5000));
  ASSERT_TRUE(receiver);
  ASSERT_EQ(receiver->Start(), 0);
  const std::vector<uint8_t> frame = {0, 0, 0, 1, 0x41, 7};
  SendUdp(port, MakeRtp(96, true, 1, 40, frame));
  SendUdp(port, MakeRtp(8, true, 2, 80, {1, 2, 3}));
  SendUdp(port, {1, 2, 3});
  ASSERT_TRUE(rec.WaitForFrames(2, 1));
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  receiver->Stop();
  EXPECT_EQ(rec.Frames(1)[0].bytes, frame);
  EXPECT_EQ(rec.Frames(2)[0].timestamp, 80u);
  EXPECT_EQ(CountState(rec, 4), 1);
}

TEST(RtpReceiverUdp, OnlyTheCamerasDatagramsCount) {
  LiveRecorder rec;
  uint16_t port = 0;
  auto options = Options(&rec, 1, 5000);
  inet_pton(AF_INET, "127.0.0.1", &options.udp_source);
  auto receiver = RtpReceiver::CreateUdp(BoundUdp(&port), options);
  ASSERT_EQ(receiver->Start(), 0);
  SendUdp(port, MakeRtp(96, true, 1, 1, {0, 0, 1, 0x41, 1}), "127.0.0.2");
  SendUdp(port, MakeRtp(96, true, 2, 2, {0, 0, 1, 0x41, 2}), "127.0.0.1");
  ASSERT_TRUE(rec.WaitForFrames(1, 1));
  receiver->Stop();
  const auto frames = rec.Frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].timestamp, 2u);
}

TEST(RtpReceiverUdp, OneSilentWaitLosesTheFlow) {
  LiveRecorder rec;
  uint16_t port = 0;
  auto receiver = RtpReceiver::CreateUdp(BoundUdp(&port), Options(&rec, 1, 200));
  ASSERT_EQ(receiver->Start(), 0);
  ASSERT_TRUE(rec.WaitFor([](const LiveRecorder& r) { return CountState(r, 3) == 1; }));
  EXPECT_EQ(rec.lost(), 1);
}

}  // namespace
}  // namespace palomer::test
