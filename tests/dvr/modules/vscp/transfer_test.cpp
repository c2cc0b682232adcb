// Receiving one message from a socket: blank-line search across reads,
// Content-Length bodies, carry-over of extra bytes, time-outs and refusals.
// SOCK_SEQPACKET pairs make every write arrive as its own read, so splits
// land exactly where a test puts them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/vscp/transfer/carry_over_registry.h"
#include "modules/vscp/transfer/message_receive.h"
#include "modules/vscp/transfer/socket_io.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

// A connected pair; the reading end has a carry-over buffer registered.
class Pair {
 public:
  // Registers the buffer at once because a receive on a socket without one is refused with
  // kNoBuffer. The checks are EXPECT because GoogleTest's ASSERT returns from the function, which
  // a constructor does not allow.
  explicit Pair(int type = SOCK_SEQPACKET, std::size_t carry = kHeaderBufferSize) {
    EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds_), 0);
    reader_.Adopt(fds_[0]);
    EXPECT_EQ(QZ_VSCP_Transfer_RegisterBuffer(reader_, carry), 0);
  }
  // Takes the buffer out of the registry while the reader still exists: members are destroyed only
  // after this body has run.
  ~Pair() {
    QZ_VSCP_Transfer_UnregisterBuffer(reader_);
    if (fds_[1] != -1) ::close(fds_[1]);
  }
  // One call makes one record on a SOCK_SEQPACKET pair, and so one read at the other end.
  // MSG_NOSIGNAL turns a vanished reader into a failed check instead of a signal that ends the
  // test program.
  void Write(const std::string& piece) const {
    ASSERT_EQ(::send(fds_[1], piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
  }
  void ClosePeer() {
    ::close(fds_[1]);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another descriptor.
    fds_[1] = -1;
  }
  int Receive(ReceivedMessage* m, int timeout_ms = 2000) const {
    return QZ_VSCP_Transfer_Receive(reader_, timeout_ms, m);
  }
  int peer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
  osadpt::TcpSocket reader_;
};

const std::string kBody =
    std::string("Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:6\r\n\r\n\r\n\r\n\0\xff", 52);
// The 52 is the length of kBody and must change with it. The body holds blank lines too, so only
// this number tells where the message ends.
const std::string kHeader = "MCTP/1.0 200 OK\r\nCSeq:3\r\nReturn-Code:0\r\nContent-Length:52\r\n\r\n";
const std::string kMessage = kHeader + kBody;

std::string BodyOf(const ReceivedMessage& m) { return std::string(m.body.begin(), m.body.end()); }

TEST(Transfer, SplitAtEveryBytePositionReceivesTheSameMessage) {
  // Both pieces hold at least one byte. The cuts fall on each place in the blank line as well as
  // on the join between header and body.
  for (std::size_t k = 1; k < kMessage.size(); ++k) {
    Pair p;
    p.Write(kMessage.substr(0, k));
    p.Write(kMessage.substr(k));
    ReceivedMessage m;
    ASSERT_EQ(p.Receive(&m), 0) << "split at " << k;
    EXPECT_EQ(m.header, kHeader) << "split at " << k;
    EXPECT_EQ(BodyOf(m), kBody) << "split at " << k;
  }
}

TEST(Transfer, OneByteAtATime) {
  Pair p;
  // All 113 bytes are queued as separate records before the receive starts, so none of its reads
  // can return more than one byte.
  for (char c : kMessage) p.Write(std::string(1, c));
  ReceivedMessage m;
  ASSERT_EQ(p.Receive(&m), 0);
  EXPECT_EQ(m.header, kHeader);
  EXPECT_EQ(BodyOf(m), kBody);
}

TEST(Transfer, HeaderAndALargeBodyInOneReadNeverFail) {
  // The first read takes a whole header buffer; what follows the blank line
  // must fit the carry-over buffer.
  const std::string body(3000, 'x');
  const std::string header = "MCTP/1.0 200 OK\r\nContent-Length:3000\r\n\r\n";
  // A stream, because a record that is longer than the read would lose its remainder on
  // SOCK_SEQPACKET.
  Pair p(SOCK_STREAM);
  p.Write(header + body);
  ReceivedMessage m;
  ASSERT_EQ(p.Receive(&m), 0);
  EXPECT_EQ(m.header, header);
  EXPECT_EQ(BodyOf(m), body);
}

TEST(Transfer, BytesBeyondOneMessageWaitForTheNext) {
  Pair p(SOCK_STREAM);
  const std::string second = "MCTP/1.0 500 Error\r\n\r\n";
  // All three may arrive in a single read, so each receive has to start with what the one before
  // it left over. The middle message has no Content-Length: the bytes after its blank line belong
  // to the next message and not to a body.
  p.Write(kMessage + second + kMessage);
  ReceivedMessage m;
  ASSERT_EQ(p.Receive(&m), 0);
  EXPECT_EQ(BodyOf(m), kBody);
  ASSERT_EQ(p.Receive(&m), 0);
  EXPECT_EQ(m.header, second);
  EXPECT_TRUE(m.body.empty());
  ASSERT_EQ(p.Receive(&m), 0);
  EXPECT_EQ(m.header, kHeader);
  EXPECT_EQ(BodyOf(m), kBody);
}

TEST(Transfer, BodiesFollowContentLength) {
  // A negative length counts as no body. 4194305 is one byte more than 4 MiB. The longest number
  // is ten times 2 to the power of 64, which would wrap to 0 in 64 bits and look like a message
  // without a body.
  struct Case {
    std::string header;
    int result;
    std::size_t body;
  } cases[] = {
      {"MCTP/1.0 200 OK\r\n\r\n", 0, 0},
      {"MCTP/1.0 200 OK\r\nContent-Length:0\r\n\r\n", 0, 0},
      {"MCTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 0, 0},
      {"MCTP/1.0 200 OK\r\nContent-Length:   3\r\n\r\n", 0, 3},
      {"MCTP/1.0 200 OK\r\nContent-Length:4194305\r\n\r\n", kBodyTooLong, 0},
      {"MCTP/1.0 200 OK\r\nContent-Length:184467440737095516160\r\n\r\n", kBodyTooLong, 0},
  };
  for (const auto& c : cases) {
    Pair p(SOCK_STREAM);
    // The same three bytes follow every header. Only the row with length 3 may take them as its
    // body.
    p.Write(c.header + "abc");
    ReceivedMessage m;
    EXPECT_EQ(p.Receive(&m), c.result) << c.header;
    EXPECT_EQ(m.body.size(), c.body) << c.header;
  }
}

TEST(Transfer, FailuresOfThePeer) {
  {
    Pair p;  // silence
    ReceivedMessage m;
    // Silence and a closed connection have different codes: a peer that stays connected runs into
    // the time-out, one that has gone gives kRecvFailed.
    EXPECT_EQ(p.Receive(&m, 100), kRecvTimedOut);
  }
  {
    Pair p;  // closed in the middle of the blank line
    p.Write("MCTP/1.0 200 OK\r\n\r");
    p.ClosePeer();
    ReceivedMessage m;
    EXPECT_EQ(p.Receive(&m), kRecvFailed);
  }
  {
    Pair p;  // closed in the middle of the body
    p.Write(kHeader + kBody.substr(0, 10));
    p.ClosePeer();
    ReceivedMessage m;
    EXPECT_EQ(p.Receive(&m), kRecvFailed);
  }
  {
    Pair p;  // body that never completes
    p.Write(kHeader);
    ReceivedMessage m;
    EXPECT_EQ(p.Receive(&m, 100), kRecvTimedOut);
  }
  {
    Pair p(SOCK_STREAM);  // a header without end
    p.Write("MCTP/1.0 200 OK\r\n" + std::string(2100, 'h'));
    ReceivedMessage m;
    // The peer is still connected, but the call must not wait for more: 2117 bytes without a blank
    // line are already too many for a header.
    EXPECT_EQ(p.Receive(&m), kHeaderTooLong);
  }
}

// Writes `bytes` to a socket: the first `at_once` together, then one byte
// every 10 ms until all are sent or the trickle is stopped.
class Trickle {
 public:
  Trickle(int fd, std::string bytes, std::size_t at_once)
      : fd_(fd), bytes_(std::move(bytes)), thread_([this, at_once] { Run(at_once); }) {}
  ~Trickle() {
    // Set before the join, or the destructor would wait for the rest of the bytes, about 15
    // seconds for the message below.
    stop_ = true;
    thread_.join();
  }
  std::size_t sent() const { return sent_.load(); }

 private:
  void Run(std::size_t at_once) {
    std::size_t at = 0;
    while (at < bytes_.size() && !stop_) {
      // The first send takes at least one byte even when at_once is 0, since sending nothing would
      // return 0 and end the loop.
      const std::size_t n = at == 0 ? std::max<std::size_t>(at_once, 1) : 1;
      const ssize_t w = ::send(fd_, bytes_.data() + at, std::min(n, bytes_.size() - at), MSG_NOSIGNAL);
      if (w <= 0) return;
      at += static_cast<std::size_t>(w);
      // Stored after each send, so a test can read the progress while the thread is running.
      sent_ = at;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const int fd_;
  const std::string bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  // Must stay the last member: the thread starts as soon as it is constructed and uses all the
  // others.
  std::thread thread_;
};

// The time-out is for the whole message: bytes that keep coming, each well
// within it, do not stretch it.
TEST(Transfer, AMessageThatTricklesInEndsAtTheTimeOut) {
  const std::string body(1500, 'b');
  const std::string header = "MCTP/1.0 200 OK\r\nContent-Length:1500\r\n\r\n";
  const std::string message = header + body;
  struct Case {
    const char* what;
    std::size_t at_once;  // bytes sent together before the trickle
  } cases[] = {{"the header trickles", 0}, {"the body trickles", header.size()}};
  // The header is 40 bytes, so byte by byte its last one leaves after 390 ms at the earliest, past
  // the time-out of 300. In the second round it arrives at once and the time runs out in the body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(SOCK_STREAM);
    // Declared after the pair and so destroyed first: its thread has ended before the descriptor
    // it writes to is closed.
    Trickle trickle(p.peer(), message, c.at_once);
    ReceivedMessage m;
    EXPECT_EQ(p.Receive(&m, 300), kRecvTimedOut);
    // It ended while the peer was still sending.
    EXPECT_LT(trickle.sent(), message.size());
  }
}

TEST(Transfer, SmallCarryOverBufferRefusesWhatDoesNotFit) {
  // The message arrives in one write, so the 52 bytes of body read along with the header would
  // have to be kept in 16.
  Pair p(SOCK_STREAM, 16);
  p.Write(kMessage);
  ReceivedMessage m;
  EXPECT_EQ(p.Receive(&m), kCarryOverFull);
}

TEST(Transfer, Registry) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  osadpt::TcpSocket sock, closed;
  sock.Adopt(fds[0]);
  ReceivedMessage m;
  EXPECT_EQ(QZ_VSCP_Transfer_Receive(sock, 100, &m), kNoBuffer);
  // A socket that was never given a descriptor is a bad argument, not a missing buffer.
  EXPECT_EQ(QZ_VSCP_Transfer_Receive(closed, 100, &m), kBadArgument);
  EXPECT_EQ(QZ_VSCP_Transfer_RegisterBuffer(closed, 10), kBadArgument);
  EXPECT_EQ(QZ_VSCP_Transfer_RegisterBuffer(sock, 0), kBadArgument);
  EXPECT_EQ(QZ_VSCP_Transfer_RegisterBuffer(sock, 10), 0);
  // One buffer a socket: the second registration is refused, and the first stays in place.
  EXPECT_EQ(QZ_VSCP_Transfer_RegisterBuffer(sock, 10), kBufferExists);
  // Shares ownership with the registry, so the buffer found lives on in b after it has been
  // unregistered.
  std::shared_ptr<CarryOverBuffer> b;
  ASSERT_EQ(QZ_VSCP_Transfer_FindBuffer(sock, &b), 0);
  EXPECT_EQ(b->Capacity(), 10u);
  EXPECT_EQ(QZ_VSCP_Transfer_UnregisterBuffer(sock), 0);
  EXPECT_EQ(QZ_VSCP_Transfer_UnregisterBuffer(sock), kNoBuffer);
  EXPECT_EQ(QZ_VSCP_Transfer_FindBuffer(sock, &b), kNoBuffer);
  ::close(fds[1]);
}

TEST(Transfer, SocketRoutinesCheckTheirArguments) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  osadpt::TcpSocket sock, closed;
  sock.Adopt(fds[0]);
  char c = 'x';
  EXPECT_EQ(QZ_SOCKET_Recv(closed, 0, &c, 1), kBadArgument);
  EXPECT_EQ(QZ_SOCKET_Recv(sock, 0, nullptr, 1), kBadArgument);
  // Asking for no bytes succeeds at once although nothing has been sent; sending no bytes, below,
  // is refused.
  EXPECT_EQ(QZ_SOCKET_Recv(sock, 0, &c, 0), 0);
  EXPECT_EQ(QZ_SOCKET_SendAll(closed, 0, &c, 1), kSendBadArgument);
  EXPECT_EQ(QZ_SOCKET_SendAll(sock, 0, &c, 0), kSendBadArgument);
  EXPECT_EQ(QZ_SOCKET_SendAll(sock, 0, nullptr, 1), kSendBadArgument);
  EXPECT_EQ(QZ_SOCKET_SendAll(sock, 0, &c, 1), 0);
  char got = 0;
  ASSERT_EQ(::recv(fds[1], &got, 1, 0), 1);
  EXPECT_EQ(got, 'x');
  ::close(fds[1]);
  // With the peer gone, the end of the stream counts as a failure, not as a read of 0 bytes.
  EXPECT_EQ(QZ_SOCKET_Recv(sock, 0, &c, 1), kRecvFailed);
}

}  // namespace
}  // namespace vscp
