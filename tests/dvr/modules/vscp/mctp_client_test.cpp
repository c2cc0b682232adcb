// The MCTP client against the simulated device: the request bytes, the
// request counter, every status and Return-Code path, broken and cut replies,
// and how reply segments reach the caller's buffers.
#include "modules/vscp/mctp/client/mctp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvr_sim.h"
#include "modules/vscp/vscp_status.h"

namespace mctp {
namespace {

using vscp::kBadArgument;
using vscp::kBadHeaderLine;
using vscp::kBadStartLine;
using vscp::kRecvFailed;
using vscp::kRecvTimedOut;

using dvrsim::Bytes;
using dvrsim::DvrSim;
using dvrsim::MctpSimScript;

// A complete configuration for a device on this machine. The port is in host byte order, so a port
// taken from a sockaddr needs ntohs first.
MctpClientConfig ConfigFor(uint16_t port) {
  MctpClientConfig c;
  // inet_addr already gives network byte order; the address must not be swapped again.
  c.address = inet_addr("127.0.0.1");
  c.port = port;
  c.user = "admin";
  c.password = "secret";
  return c;
}

class MctpClientTest : public ::testing::Test {
 protected:
  // The simulator has to be running before its port can be asked for. The client's Open makes no
  // connection, as the closed-port test shows, so a device that cannot be reached would first be
  // noticed in a call.
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    cfg_ = ConfigFor(sim_.rpc_port());
    ASSERT_EQ(client_.Open(&cfg_), 0);
  }

  // A call of a get-record method with one 472-byte reply buffer.
  int GetDeviceInfo(uint8_t* record) {
    MctpRequest req;
    req.method = "QZ_ZOPT_DEV_GetDeviceInfo";
    MctpReply rep;
    rep.expected_segments = 1;
    rep.segments[0] = {record, 472};
    // Kept in the fixture so that a test can look at the status and Return-Code afterwards. The
    // segment entry is only a pointer and a length: the data itself lands in the caller's record.
    last_reply_ = rep;
    const int r = MctpCall(client_, &req, &last_reply_);
    return r;
  }

  // A call expecting one 8-byte segment, answered as scripted.
  int ScriptedCall(MctpSimScript script, uint8_t* buffer = nullptr, std::size_t length = 8) {
    // Pushed before the call so that the script is waiting when the request arrives.
    sim_.mctp().PushScript(std::move(script));
    MctpRequest req;
    req.method = "QZ_ZOPT_NET_Network_GetDNSList";
    // Starts from a fresh reply, so nothing a test reads afterwards can be left over from an
    // earlier call.
    last_reply_ = MctpReply{};
    last_reply_.expected_segments = 1;
    // Without a buffer the data goes to scratch_, which has 8 bytes: a caller that passes a larger
    // length must pass a buffer of that size too.
    last_reply_.segments[0] = {buffer ? buffer : scratch_, length};
    return MctpCall(client_, &req, &last_reply_);
  }

  // Opening an open client is refused with kErrAlreadyOpen, so it is closed first. The time-out is
  // given as seconds and microseconds: 0 and 300000 make 300 ms.
  void ReopenWithATimeOutOf300Ms() {
    MctpClientConfig quick = ConfigFor(sim_.rpc_port());
    quick.timeout = {0, 300000};
    client_.Close();
    ASSERT_EQ(client_.Open(&quick), 0);
  }

  DvrSim sim_;
  MctpClientConfig cfg_;
  // Declared after the simulator and therefore destroyed before it.
  MctpClient client_;
  MctpReply last_reply_;
  uint8_t scratch_[8] = {};
};

// The request counter belongs to the client object, not to the connection: Close and Open between
// the second and third call do not set it back to 1.
TEST_F(MctpClientTest, CSeqCountsAcrossCloseAndReopen) {
  uint8_t info[472] = {};
  ASSERT_EQ(GetDeviceInfo(info), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info)), "DVRSIM");
  ASSERT_EQ(GetDeviceInfo(info), 0);
  ASSERT_EQ(client_.Close(), 0);
  ASSERT_EQ(client_.Open(&cfg_), 0);
  ASSERT_EQ(GetDeviceInfo(info), 0);

  const auto requests = sim_.mctp().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Field("CSeq"), "1");
  EXPECT_EQ(requests[1].Field("CSeq"), "2");
  EXPECT_EQ(requests[2].Field("CSeq"), "3");
}

TEST_F(MctpClientTest, RequestSegmentsTravelInOrder) {
  // Sent as they lie in memory; the bytes expected below, 1 0 0 0 and 16 0 0 0, are those of a
  // little-endian machine.
  const int32_t index = 1, capacity = 16;
  MctpRequest req;
  req.method = "QZ_ZOPT_MEDIA_GetVideoAttr";
  req.segment_count = 2;
  req.segments[0] = {&index, 4};
  req.segments[1] = {&capacity, 4};
  // Room for 16 records of 72 bytes, 1152 in all. The device returns 4 records, 288 bytes, so byte
  // 288 must still hold the 0xEE filled in here.
  std::vector<uint8_t> room(16 * 72, 0xEE);
  // Starts at a value the device does not send, so the 4 checked below can only come from the
  // reply.
  int32_t count = -1;
  MctpReply rep;
  rep.expected_segments = 2;
  rep.segments[0] = {room.data(), room.size()};
  rep.segments[1] = {&count, 4};
  ASSERT_EQ(MctpCall(client_, &req, &rep), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(room[4 * 72], 0xEE);  // only the segment's own length was written

  const auto got = sim_.mctp().Requests().back();
  ASSERT_EQ(got.segments.size(), 2u);
  EXPECT_EQ(got.segments[0], Bytes({1, 0, 0, 0}));
  EXPECT_EQ(got.segments[1], Bytes({16, 0, 0, 0}));
}

TEST_F(MctpClientTest, StatusAndReturnCodePaths) {
  struct Case {
    const char* name;
    MctpSimScript script;
    int result;
    uint32_t return_code;
  };
  // Each script changes one thing and leaves the rest at its default, so a result can be put down
  // to that one thing.
  MctpSimScript s404, s500, hex, dec, oct, none, junk, big;
  s404.status = 404;
  s500.status = 500;
  // The three spellings all mean 16, read by prefix as in C: 0x for hexadecimal, a leading 0 for
  // octal, otherwise decimal.
  hex.return_code = "0x10";
  dec.return_code = "16";
  oct.return_code = "020";
  none.omit_return_code = true;
  junk.return_code = "sixteen";
  // 33 bits, one more than return_code holds; cutting it to 0xFFFFFFFF would pass off a wrong code
  // as real.
  big.return_code = "0x1FFFFFFFF";
  const Case cases[] = {
      {"404", s404, kErrNoSuchMethod, static_cast<uint32_t>(kErrNoSuchMethod)},
      {"500", s500, 500, 500},
      {"hex", hex, 0, 16},
      {"decimal", dec, 0, 16},
      {"octal", oct, 0, 16},
      {"absent", none, 0, 0},
      {"not a number", junk, kBadHeaderLine, static_cast<uint32_t>(kBadHeaderLine)},
      {"too big", big, kBadHeaderLine, static_cast<uint32_t>(kBadHeaderLine)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptedCall(c.script), c.result) << c.name;
    // True for the failures as well: the start line was read, and what went wrong came after it.
    // On these failures return_code repeats the call's own result, while a call that succeeds puts
    // the device's code there.
    EXPECT_TRUE(last_reply_.status_read) << c.name;
    EXPECT_EQ(last_reply_.return_code, c.return_code) << c.name;
    EXPECT_EQ(last_reply_.added_data_length, 0u) << c.name;
  }
}

// The call's time-out counts from the request for the whole reply: a
// device that sends its reply a byte at a time, each byte well within the
// time-out, does not hold the call until the last byte.
TEST_F(MctpClientTest, AReplyThatTricklesEndsAtTheTimeOut) {
  ReopenWithATimeOutOf300Ms();

  MctpSimScript trickle;
  trickle.segments = std::vector<Bytes>{Bytes(1500, 0x5a)};
  trickle.split_every_byte = true;
  // 1500 data bytes at 10 ms each take at least 15 seconds, against a time-out of 300 ms.
  trickle.pause_ms = 10;
  // The simulator's count runs on over all replies, so only the difference belongs to this call.
  const std::size_t before = sim_.mctp().ReplyBytesSent();
  uint8_t buffer[1500] = {};
  EXPECT_EQ(ScriptedCall(trickle, buffer, sizeof buffer), kRecvTimedOut);
  const std::size_t sent = sim_.mctp().ReplyBytesSent() - before;
  // The reply is far longer than the time-out lets through: the device was
  // still sending when the call returned.
  ASSERT_FALSE(sim_.mctp().Replies().empty());
  EXPECT_LT(sent, sim_.mctp().Replies().back().size());
  EXPECT_FALSE(last_reply_.status_read);
}

TEST_F(MctpClientTest, BrokenRepliesAndSilence) {
  ReopenWithATimeOutOf300Ms();

  MctpSimScript silent;
  silent.no_answer = true;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ScriptedCall(silent), kRecvTimedOut);
  // The margin of 50 ms below the configured 300 absorbs clock and timer differences; the check is
  // that the call waited and did not give up at once.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
  EXPECT_FALSE(last_reply_.status_read);

  MctpSimScript cut;
  cut.close_after = 20;  // inside the header
  EXPECT_EQ(ScriptedCall(cut), kRecvFailed);

  MctpSimScript cut_blank;
  cut_blank.raw = Bytes();
  // Ends one byte short of the blank line. Three of its four bytes must not pass for a complete
  // header.
  const std::string partial = "MCTP/1.0 200 OK\r\nContent-Length:15\r\n\r";
  cut_blank.raw->assign(partial.begin(), partial.end());
  EXPECT_EQ(ScriptedCall(cut_blank), kRecvFailed);

  MctpSimScript request_form;
  // Everything but the start line is in order, and the 15 matches the body, so the refusal can
  // only be due to a request standing where a reply belongs.
  const std::string req = "REMOTE QZ_ZOPT_X MCTP/1.0\r\nContent-Length:15\r\n\r\nSegment-Num:0\r\n";
  request_form.raw = Bytes(req.begin(), req.end());
  EXPECT_EQ(ScriptedCall(request_form), kBadStartLine);
  EXPECT_FALSE(last_reply_.status_read);

  // No number, a zero, a number with a letter in it, and nothing at all. None of them may count as
  // a status that was read, although the token before them is right.
  for (const char* status : {"OK", "0", "2x0", ""}) {
    MctpSimScript bad_status;
    const std::string text = std::string("MCTP/1.0 ") + status + " OK\r\nReturn-Code:0\r\n\r\n";
    bad_status.raw = Bytes(text.begin(), text.end());
    EXPECT_EQ(ScriptedCall(bad_status), kBadStartLine) << status;
    EXPECT_FALSE(last_reply_.status_read) << status;
  }
}

TEST_F(MctpClientTest, ClosedPortGivesConnectFailure) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the system pick a free one; getsockname then tells which. Closing
  // the socket leaves a port number that nobody answers on.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);  // nothing listens there now

  // An earlier call's Return-Code does not survive a failed connect.
  MctpSimScript code7;
  code7.return_code = "7";
  ASSERT_EQ(ScriptedCall(code7), 0);
  ASSERT_EQ(last_reply_.return_code, 7u);

  MctpClient off;
  const auto off_cfg = ConfigFor(ntohs(sa.sin_port));
  // Succeeds although nothing listens: Open only takes the configuration, and the connection is
  // tried in the call.
  ASSERT_EQ(off.Open(&off_cfg), 0);
  MctpRequest req;
  req.method = "QZ_ZOPT_DEV_SaveFlash";
  EXPECT_EQ(MctpCall(off, &req, &last_reply_), kErrConnect);
  EXPECT_FALSE(last_reply_.status_read);
  EXPECT_EQ(last_reply_.return_code, 0u);

  // A client without a device address never connects (0.0.0.0 would reach
  // this machine), nor one given the broadcast address.
  const std::size_t before = sim_.mctp().Requests().size();
  for (uint32_t address : {INADDR_ANY, INADDR_NONE}) {
    MctpClient nowhere;
    auto cfg = ConfigFor(sim_.rpc_port());
    cfg.address = address;
    ASSERT_EQ(nowhere.Open(&cfg), 0);
    EXPECT_EQ(MctpCall(nowhere, &req, &last_reply_), kErrConnect);
  }
  EXPECT_EQ(sim_.mctp().Requests().size(), before);
}

// A failed call leaves the host program's standard output alone: its trace
// line ("<file>(line)[code]") goes to standard error, and only when asked.
TEST_F(MctpClientTest, FailuresAreTracedOnStandardErrorOnlyWhenAsked) {
  MctpSimScript request_form;
  const std::string req = "REMOTE QZ_ZOPT_X MCTP/1.0\r\nContent-Length:15\r\n\r\nSegment-Num:0\r\n";
  request_form.raw = Bytes(req.begin(), req.end());
  // The variable set to empty text counts as not asked.
  for (const char* trace : {"", "1"}) {
    SCOPED_TRACE(trace);
    ::setenv("PALOMER_TRACE", trace, 1);
    // Both captures are ended in every round, since GoogleTest allows only one of each kind at a
    // time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptedCall(request_form), kBadStartLine);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Compares two truths: the trace line is there exactly when the variable is not empty.
    EXPECT_EQ(err.find("<mctp_client.cpp>(") != std::string::npos, *trace != '\0') << err;
  }
  ::unsetenv("PALOMER_TRACE");
}

TEST_F(MctpClientTest, ReplySplitAtEveryBytePositionParsesTheSame) {
  uint8_t expected[8];
  // The unsplit reply is the yardstick: its bytes and its length serve all the rounds below.
  ASSERT_EQ(ScriptedCall({}, expected), 0);
  const std::size_t reply_length = sim_.mctp().Replies().back().size();
  ASSERT_GT(reply_length, 100u);
  // From 1 to length - 1, so both pieces hold at least one byte and each cut inside the header,
  // the blank line and the segment is met once.
  for (std::size_t k = 1; k < reply_length; ++k) {
    MctpSimScript s;
    s.one_write = true;
    s.split_at = {k};
    uint8_t got[8] = {};
    ASSERT_EQ(ScriptedCall(s, got), 0) << "split at " << k;
    EXPECT_EQ(std::memcmp(got, expected, 8), 0) << "split at " << k;
  }
  MctpSimScript every;
  every.split_every_byte = true;
  // The pause is paid for every byte and the time-out covers the whole reply, so it has to stay
  // short.
  every.pause_ms = 1;
  uint8_t got[8] = {};
  ASSERT_EQ(ScriptedCall(every, got), 0);
  EXPECT_EQ(std::memcmp(got, expected, 8), 0);
}

TEST_F(MctpClientTest, ReplySegmentsAndTheCallersBuffers) {
  // A known pattern shows afterwards which bytes the call left alone.
  auto fill = [](uint8_t* b, std::size_t n) { std::memset(b, 0x5A, n); };
  uint8_t buf[8];

  MctpSimScript two;
  // One segment too many refuses the whole reply: even the first, which would fit the buffer
  // exactly, is not copied.
  two.segments = std::vector<Bytes>{Bytes(8, 1), Bytes(4, 2)};
  fill(buf, 8);
  EXPECT_EQ(ScriptedCall(two, buf), kErrSegmentCount);
  EXPECT_EQ(buf[0], 0x5A);

  MctpSimScript none;
  none.segments = std::vector<Bytes>{};
  fill(buf, 8);
  EXPECT_EQ(ScriptedCall(none, buf), kErrSegmentCount);
  EXPECT_EQ(buf[0], 0x5A);

  MctpSimScript longer;
  longer.segments = std::vector<Bytes>{Bytes(12, 7)};
  fill(buf, 8);
  // The buffer is announced as 6 of its 8 bytes, so 12 arriving bytes may change only the first 6.
  // The cut is not an error.
  EXPECT_EQ(ScriptedCall(longer, buf, 6), 0);
  EXPECT_EQ(buf[5], 7);
  EXPECT_EQ(buf[6], 0x5A);  // cut to the buffer's length

  MctpSimScript shorter;
  shorter.segments = std::vector<Bytes>{Bytes(3, 9)};
  fill(buf, 8);
  // A segment that is too short is no error either. Bytes 3 to 7 keep what they held, so a caller
  // that wants zeros there must clear the buffer first.
  EXPECT_EQ(ScriptedCall(shorter, buf), 0);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(buf[3], 0x5A);

  // A call that expects nothing takes an empty answer.
  sim_.mctp().PushScript({});
  MctpRequest req;
  req.method = "QZ_ZOPT_DEV_SaveFlash";
  MctpReply rep;
  EXPECT_EQ(MctpCall(client_, &req, &rep), 0);
  EXPECT_EQ(sim_.mctp().CommandCount("QZ_ZOPT_DEV_SaveFlash"), 1);
}

TEST_F(MctpClientTest, ReplyWithoutBodyKeepsItsReturnCode) {
  MctpSimScript s;
  const std::string text = "MCTP/1.0 200 OK\r\nReturn-Code:7\r\nContent-Length:0\r\n\r\n";
  s.raw = Bytes(text.begin(), text.end());
  // An empty body is not even a segment list with a count of 0, hence the refusal. The Return-Code
  // has been taken from the header by then and stays available to the caller.
  EXPECT_EQ(ScriptedCall(s), kBadArgument);
  EXPECT_TRUE(last_reply_.status_read);
  EXPECT_EQ(last_reply_.return_code, 7u);
}

TEST(MctpClient, OpenCloseAndArguments) {
  MctpClient c;
  MctpRequest req;
  req.method = "QZ_ZOPT_DEV_SaveFlash";
  MctpReply rep;
  EXPECT_EQ(MctpCall(c, &req, &rep), kErrNotOpen);
  // The client is still closed, yet the answer is the bad argument: null pointers are checked
  // before the open state.
  EXPECT_EQ(MctpCall(c, nullptr, &rep), kErrBadArgument);
  EXPECT_EQ(MctpCall(c, &req, nullptr), kErrBadArgument);

  MctpClientConfig bad = ConfigFor(1);
  // The highest mode accepted below is 2, and the highest value of options[1] is 3; each is tried
  // here one step too high.
  bad.mode = 3;
  EXPECT_EQ(c.Open(&bad), kErrBadArgument);
  bad = ConfigFor(1);
  bad.options[1] = 4;
  EXPECT_EQ(c.Open(&bad), kErrBadArgument);
  bad = ConfigFor(1);
  bad.password = std::string(129, 'p');
  EXPECT_EQ(c.Open(&bad), kErrBadArgument);

  MctpClientConfig ok = ConfigFor(1);
  ok.mode = 2;
  ok.options[1] = 3;
  EXPECT_EQ(c.Open(nullptr), kErrBadArgument);
  // Also shows that the refused attempts above left the client closed, or this would give
  // kErrAlreadyOpen.
  EXPECT_EQ(c.Open(&ok), 0);
  EXPECT_EQ(c.Open(&ok), kErrAlreadyOpen);
  EXPECT_EQ(c.Close(), 0);
  // Close empties the password held in the client's configuration. Reopening therefore takes a
  // full configuration again.
  EXPECT_TRUE(c.config().password.empty());
  EXPECT_EQ(c.Close(), 0);

  // As with the null pointers, the length of the method name is judged before the open state: the
  // client is closed at this point.
  req.method = std::string(128, 'm');
  EXPECT_EQ(MctpCall(c, &req, &rep), kErrBadArgument);
}

}  // namespace
}  // namespace mctp
