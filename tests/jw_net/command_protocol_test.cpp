// The 88-byte command framing over the direct transport: request size
// boundaries, the checks on a reply, split, closed and stalled replies.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "camera_fixture.h"
#include "socket_io.h"

namespace palomer::test {
namespace {

using CommandProtocolTest = CameraTest;

TEST_F(CommandProtocolTest, PayloadTravelsOnlyUpTo4008Bytes) {
  JW_NET_LOGIN login = LogIn();
  // The 88-byte header and the payload together may reach 4096 bytes: 4008 + 88 is exactly that,
  // and the record travels. At 4009 the record is left out and the header goes alone, which is why
  // the total falls to 88.
  const std::pair<unsigned, uint32_t> cases[] = {{4008, 4096}, {4009, 88}, {1, 89}, {0, 88}};
  for (const auto& [size, total] : cases) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> record(5000);
    // A period of 251 does not divide 256 or 4096, so a payload sent from a shifted position would
    // not match.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i % 251);
    record[4] = 0;  // the image record's channel: the camera has one
    // The get writes its reply over record, so the request has to be compared with a copy taken
    // beforehand.
    const std::vector<uint8_t> sent_record = record;
    unsigned int io = size;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_IMAGE_CFG, record.data(), &io), 0);
    const auto last = sim_.Commands().back().request;
    EXPECT_EQ(last.total, total);
    EXPECT_EQ(last.raw.size(), total);
    const std::size_t sent = total - 88;
    EXPECT_EQ(last.payload, std::vector<uint8_t>(sent_record.begin(), sent_record.begin() + sent));
    // The 200-byte record came back, never more than the size given.
    EXPECT_EQ(io, std::min(size, 200u));
  }
}

TEST_F(CommandProtocolTest, RepliesThatDoNotCheckOutAreRefused) {
  JW_NET_LOGIN login = LogIn();
  // Builds a reply whose header may contradict its length: total is only written into the header,
  // while payload sets the real size. The magic is seven characters plus the terminating zero, 8
  // bytes, followed by the words total, code, 0 and result.
  auto reply_with = [](uint32_t total, uint32_t result, std::size_t payload, bool good_magic) {
    std::vector<uint8_t> r(88 + payload, 0);
    std::memcpy(r.data(), good_magic ? "jwnet01" : "jwnet02", 8);
    const auto words = Words({total, JW_NET_GET_COLOR_CFG, 0, result});
    std::copy(words.begin(), words.end(), r.begin() + 8);
    return r;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    int status;
    unsigned size;
  };
  // A reply total of 4095 is accepted but 4096 is refused even when complete, unlike a request,
  // which may reach 4096. The 4095 case carries 4007 payload bytes, yet the size stays 32 because
  // that is all the caller has room for. The 999 in refused rows is never compared.
  const Case cases[] = {
      {"accepted", reply_with(88 + 32, 0, 32, true), 0, 32},
      {"header alone", reply_with(88, 0, 0, true), 0, 0},
      {"largest total 4095", reply_with(4095, 0, 4007, true), 0, 32},
      {"total 4096 although all of it came", reply_with(4096, 0, 4008, true), JW_NET_ERR_COMMAND, 999},
      {"result 1", reply_with(88 + 32, 1, 32, true), JW_NET_ERR_COMMAND, 999},
      {"bad magic", reply_with(88 + 32, 0, 32, false), JW_NET_ERR_COMMAND, 999},
      {"total below 88", reply_with(87, 0, 0, true), JW_NET_ERR_COMMAND, 999},
      {"total above the buffer", reply_with(0x7FFFFFFF, 0, 32, true), JW_NET_ERR_COMMAND, 999},
      {"shorter than its total", reply_with(88 + 64, 0, 32, true), JW_NET_ERR_COMMAND, 999},
      {"shorter than a header", std::vector<uint8_t>(10, 'j'), JW_NET_ERR_COMMAND, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::Script s;
    s.raw_reply = c.reply;
    // Closing right after the last byte makes a short reply end in a closed connection and not in
    // a stall, which would give the other status, JW_NET_ERR_NO_REPLY.
    s.close_after = c.reply.size();
    s.times = 1;
    sim_.SetScript(JW_NET_GET_COLOR_CFG, s);
    std::vector<uint8_t> record(32, 0x5A);
    unsigned int size = 32;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_COLOR_CFG, record.data(), &size), c.status);
    if (c.status == 0) {
      EXPECT_EQ(size, c.size);
    } else {
      // A refused get leaves record and size as they were.
      EXPECT_EQ(size, 32u);
      EXPECT_EQ(record, std::vector<uint8_t>(32, 0x5A));
    }
  }
}

TEST_F(CommandProtocolTest, SplitDelayedAndClosedReplies) {
  JW_NET_LOGIN login = LogIn();
  struct Case {
    const char* what;
    ipcsim::Script script;
    int status;
  };
  ipcsim::Script split;
  // The cuts fall inside the header, on its end at 88 and 12 bytes into the payload, so the reader
  // must gather both parts from several receives.
  split.splits = {1, 5, 11, 12, 50, 88, 100};
  split.split_delay_ms = 20;
  ipcsim::Script delayed;
  delayed.delay_ms = 300;
  ipcsim::Script closes_in_header;
  closes_in_header.close_after = 50;
  ipcsim::Script closes_in_payload;
  closes_in_payload.close_after = 88 + 100;
  ipcsim::Script refused;
  refused.refuse = true;
  const Case cases[] = {{"split", split, 0},
                        {"delayed", delayed, 0},
                        {"closed inside the header", closes_in_header, JW_NET_ERR_COMMAND},
                        {"closed inside the payload", closes_in_payload, JW_NET_ERR_COMMAND},
                        {"closed before any reply", refused, JW_NET_ERR_COMMAND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SetScript(JW_NET_GET_IMAGE_CFG, c.script);
    std::vector<uint8_t> record(JW_NET_IMAGE_CFG_SIZE, 0);
    unsigned int size = JW_NET_IMAGE_CFG_SIZE;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_IMAGE_CFG, record.data(), &size), c.status);
    if (c.status == 0) {
      EXPECT_EQ(size, static_cast<unsigned>(JW_NET_IMAGE_CFG_SIZE));
      EXPECT_EQ(Le32(record, 0), static_cast<uint32_t>(JW_NET_IMAGE_CFG_SIZE));
    }
  }
}

TEST_F(CommandProtocolTest, ReplyThatStallsPartWayReturnsWithinTheReceiveWait) {
  JW_NET_LOGIN login = LogIn();
  ipcsim::Script stall;
  // The header and 40 payload bytes arrive and the connection then stays open. Unlike a close,
  // this can end only through the wait, hence JW_NET_ERR_NO_REPLY where the closed replies give
  // JW_NET_ERR_COMMAND.
  stall.stall_after = 88 + 40;
  sim_.SetScript(JW_NET_GET_IMAGE_CFG, stall);
  std::vector<uint8_t> record(JW_NET_IMAGE_CFG_SIZE, 0);
  unsigned int size = JW_NET_IMAGE_CFG_SIZE;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_IMAGE_CFG, record.data(), &size), JW_NET_ERR_NO_REPLY);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(jwnet::kReceiveWaitMs - 500));
  EXPECT_LT(elapsed, std::chrono::milliseconds(jwnet::kReceiveWaitMs + 4000));
}

// The command reply wait is for the whole reply, counted from the request:
// a configuration get or set whose reply has not come whole by then, be the
// device silent or sending a byte at a time, gives JW_NET_ERR_NO_REPLY, told
// apart from a refusal.
TEST_F(CommandProtocolTest, AConfigurationReplyNotWholeWithinTheWaitIsNoReply) {
  UseScratchSettings("trickle", "[JWNet]\nCommandReplyWaitMs=1000\n");
  // SetUp has already initialised the library with no ini in place. Init runs again after the ini
  // is written, and before the login, so that the 1000 ms wait is in force.
  ASSERT_EQ(JW_NET_Init(), 0);
  JW_NET_LOGIN login = LogIn();
  ipcsim::Script trickle;
  trickle.payload = std::vector<uint8_t>(3000, 0x5a);  // 31 s at a byte every 10 ms
  trickle.trickle_ms = 10;
  ipcsim::Script silent;
  silent.stall_after = 0;
  struct Case {
    const char* what;
    // Held by reference, so the scripts have to outlive the table.
    const ipcsim::Script& script;
    bool set;
  };
  const Case cases[] = {{"a get trickles", trickle, false},
                        {"a set trickles", trickle, true},
                        {"a get meets silence", silent, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SetScript(c.set ? JW_NET_SET_IMAGE_CFG : JW_NET_GET_IMAGE_CFG, c.script);
    const std::size_t before = sim_.ReplyBytesSent();
    std::vector<uint8_t> record(JW_NET_IMAGE_CFG_SIZE, 0);
    unsigned int size = JW_NET_IMAGE_CFG_SIZE;
    const int status = c.set ? JW_NET_SetServerConfig(login, JW_NET_SET_IMAGE_CFG, record.data(), size)
                             : JW_NET_GetServerConfig(login, JW_NET_GET_IMAGE_CFG, record.data(), &size);
    EXPECT_EQ(status, JW_NET_ERR_NO_REPLY);
    // A trickle was still going when the call returned.
    if (c.script.trickle_ms > 0) {
      // At 10 ms a byte, the 1000 ms wait lets about 100 of the 3088 bytes out. The counter is
      // cumulative, hence the subtraction.
      EXPECT_LT(sim_.ReplyBytesSent() - before, 88u + 3000u);
    }
  }
  // A folder without an ini and another Init take the short wait out of force again before
  // TearDown.
  UseScratchSettings("trickle_reset");
  JW_NET_Init();
}

TEST_F(CommandProtocolTest, EveryCommandOpensItsOwnConnection) {
  JW_NET_LOGIN login = LogIn();
  const std::size_t before = sim_.Connections().size();
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> record(JW_NET_COLOR_CFG_SIZE, 0);
    unsigned int size = JW_NET_COLOR_CFG_SIZE;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_COLOR_CFG, record.data(), &size), 0);
  }
  EXPECT_EQ(sim_.Connections().size(), before + 3);
  // The simulator may notice a close a moment after the client's call has returned, so this waits
  // for the count to fall to 0.
  EXPECT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
}

TEST(TcpConnect, FailureLeavesTheSocketEmpty) {
  struct Case {
    const char* address;
    uint16_t port;
    int status;
  };
  // -12 is the status of a connect that was refused; -2 means the address or port was rejected. An
  // address needs four decimal parts up to 255, so a host name, three or five parts, 256 and the
  // five-digit 01234 all fail.
  const Case cases[] = {
      {"127.0.0.1", ClosedLoopbackPort(), -12},
      {"127.0.0.1", 0, -2},
      {"localhost", 80, -2},
      {"127.0.0.256", 80, -2},
      {"1.2.3", 80, -2},
      {"1.2.3.4.5", 80, -2},
      {"01234.0.0.1", 80, -2},
      {"", 80, -2},
      {nullptr, 80, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address == nullptr ? "null" : c.address);
    jwnet::Socket s(::socket(AF_INET, SOCK_STREAM, 0));  // a socket value that must not survive a failure
    EXPECT_EQ(jwnet::TcpConnect(c.address, c.port, 1000, &s), c.status);
    EXPECT_EQ(s.get(), -1);
  }
}

}  // namespace
}  // namespace palomer::test
