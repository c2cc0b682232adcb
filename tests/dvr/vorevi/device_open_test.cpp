// Device open and close against the simulated DVR: the type table through
// both open calls, login results, the requests byte for byte, failures of
// each step, and handle checks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "XJ_VorEvi.h"
#include "sim_fixture.h"

namespace vorevi::test {
namespace {

using VoreviOpen = SimTest;

// Differs from all model and stream numbers in the table below, so a variable that still holds it
// after an open was not written by the library.
constexpr int kUntouched = 0x7777;

// One row of the type table. The stream expectation is split in two because the two open calls
// disagree for some sub-types: for type 150, sub-type 17, the Ex call gives 0x11960001 while the
// plain call leaves the variable alone.
struct OpenCase {
  int type, sub_type;
  int model;       // expected model variable after the open (kUntouched: kept)
  int stream_ex;   // stream-type variable after QZ_DVR_NET_Open_Device_Ex
  int stream;      // after QZ_DVR_NET_Open_Device
};

// Reconfigures one running simulator per row and opens it through both calls, so a row checks the
// type lookup, the login and the close together.
TEST_F(VoreviOpen, TypeTableRowByRowThroughBothCalls) {
  // For type 21 the sub-type also picks the model, and an unlisted one such as 22 leaves both
  // variables alone. For the other types the model follows from the type, and an unlisted sub-type
  // keeps just the stream variable: {32, 7} still yields 0x01000600. An unlisted sub-type does not
  // make the open fail.
  const OpenCase cases[] = {
      {21, 19, 0x01000401, 0x04000008, 0x04000008},
      {21, 20, 0x01000402, 0x04000009, 0x04000009},
      {21, 21, 0x01000403, 0x0400000A, 0x0400000A},
      {21, 22, kUntouched, kUntouched, kUntouched},
      {32, 212, 0x01000600, 0x20D40001, 0x20D40001},
      {32, 7, 0x01000600, kUntouched, kUntouched},
      {33, 8, 0x01000509, 0x08210001, 0x08210001},
      {33, 7, 0x01000509, kUntouched, kUntouched},
      {49, 22, 0x01000508, 0x16310001, 0x16310001},
      {49, 7, 0x01000508, kUntouched, kUntouched},
      {144, 0, 0x01000210, 0x06000004, 0x06000004},
      {144, 7, 0x01000210, kUntouched, kUntouched},
      {150, 2, 0x01000207, 0x02079602, 0x02079602},
      {150, 3, 0x01000207, 0x02079603, 0x02079603},
      {150, 16, 0x01000207, 0x05019610, 0x05019610},
      {150, 17, 0x01000207, 0x11960001, kUntouched},
      {150, 18, 0x01000207, 0x02079612, 0x02079612},
      {150, 19, 0x01000207, 0x02079613, 0x02079613},
      {150, 20, 0x01000207, 0x02079614, 0x02079614},
      {150, 21, 0x01000207, 0x10009615, 0x10009615},
      {150, 23, 0x01000207, 0x10009617, kUntouched},
      {150, 26, 0x01000207, 0x0501961A, 0x0501961A},
      {150, 7, 0x01000207, kUntouched, kUntouched},
  };
  auto& sim = StartSim();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " sub-type " << c.sub_type);
    sim.Configure([&](dvrsim::DvrSimConfig& cfg) {
      cfg.type = static_cast<std::uint8_t>(c.type);
      cfg.sub_type = static_cast<std::uint8_t>(c.sub_type);
    });
    for (bool ex : {true, false}) {
      SCOPED_TRACE(ex ? "Open_Device_Ex" : "Open_Device");
      // Set afresh for each open, so that a value written by the Ex call cannot pass for one
      // written by the plain call.
      int model = kUntouched, stream = kUntouched, error = 0;
      QZ_DVR_NET_LOGIN_INFO_S login{};
      // The simulator's request list grows over the whole test, so the login check is counted as a
      // difference and not as a total.
      const std::size_t checks_before = sim.Requests(25).size();
      QZ_DVR_NET_HANDLE h =
          ex ? QZ_DVR_NET_Open_Device_Ex("127.0.0.1", sim.port(), sim.rpc_port(), "admin",
                                         "admin", &model, &stream, &error, &login, 0)
             : QZ_DVR_NET_Open_Device("127.0.0.1", sim.port(), "admin", "admin", &model,
                                      &stream, &error, &login, 0);
      // Fatal, because the close below needs a real handle. The error is printed in hex.
      ASSERT_NE(h, nullptr) << std::hex << error;
      // 9 is the login result handed through on success; a zero here would not mean that the open
      // worked.
      EXPECT_EQ(error, 9);
      EXPECT_EQ(model, c.model);
      EXPECT_EQ(stream, ex ? c.stream_ex : c.stream);
      // Every known type has its credentials checked.
      EXPECT_EQ(sim.Requests(25).size(), checks_before + 1);
      EXPECT_EQ(QZ_DVR_NET_Close_Device(h), QZ_DVR_NET_OK);
    }
  }
  // Looked at once after all rows: even the Ex call, which is given the RPC port, has not
  // connected to it by the time the device is closed.
  EXPECT_EQ(sim.RpcConnections(), 0u);
}

TEST_F(VoreviOpen, UnknownTypesAreRefusedWithoutLoginCheck) {
  auto& sim = StartSim();
  // Mostly direct neighbours of known types (20 and 22 around 21, 143 and 145 around 144), plus
  // both ends of the byte that carries the type, 0 and 255.
  for (int type : {0, 20, 22, 34, 50, 143, 145, 151, 255}) {
    SCOPED_TRACE(type);
    sim.Configure([&](dvrsim::DvrSimConfig& c) { c.type = static_cast<std::uint8_t>(type); });
    int model = kUntouched, stream = kUntouched, error = 0;
    EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("127.0.0.1", sim.port(), sim.rpc_port(), "admin",
                                        "admin", &model, &stream, &error, nullptr, 0),
              nullptr);
    // The code tells an unknown type from a refused login, and both output variables must stay as
    // the caller left them.
    EXPECT_EQ(error, QZ_DVR_NET_E_UNKNOWN_TYPE);
    EXPECT_EQ(model, kUntouched);
    EXPECT_EQ(stream, kUntouched);
  }
  // The type alone decides the refusal, so no user name or password has been sent for any of these
  // types.
  EXPECT_TRUE(sim.Requests(25).empty());
}

TEST_F(VoreviOpen, LoginResults) {
  struct Case {
    int result;
    bool accepted;
    int mask, capability;  // login info expected
  };
  // Accepted results are 9, 10 and 11, with 8 and 12 as the nearest refused ones. Result 10
  // replaces the mask and capability that the device sent: 0x1234 becomes 511 (nine low bits set)
  // and 0x0B becomes 31 (five low bits set).
  const Case cases[] = {
      {9, true, 0x1234, 0x0B},  {10, true, 511, 31},  {11, true, 0x1234, 0x0B},
      {0, false, 0x1234, 0x0B}, {8, false, 0x1234, 0x0B}, {12, false, 0x1234, 0x0B},
      {-1, false, 0x1234, 0x0B},
  };
  dvrsim::DvrSimConfig config;
  config.mask = 0x1234;
  config.capability = 0x0B;
  auto& sim = StartSim(config);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    sim.Configure([&](dvrsim::DvrSimConfig& cfg) { cfg.login_result = c.result; });
    // Not one of the results in the table, so the row expecting 0 passes only if the library
    // really stores a 0.
    int error = 12345;
    QZ_DVR_NET_LOGIN_INFO_S login{};
    QZ_DVR_NET_HANDLE h = OpenEx(&error, nullptr, nullptr, nullptr, &login);
    EXPECT_EQ(h != nullptr, c.accepted);
    EXPECT_EQ(error, c.result);
    // These checks run for refused logins too: the login info is filled from the reply even when
    // no handle is returned.
    EXPECT_EQ(login.reply_size, 16);
    EXPECT_EQ(login.login_result, c.result);
    EXPECT_EQ(login.mask, c.mask);
    EXPECT_EQ(login.capability, c.capability);
  }
}

TEST_F(VoreviOpen, WrongPasswordIsRefused) {
  dvrsim::DvrSimConfig config;
  // An unusual number, to show that the caller gets the device's own refusal result and not a
  // general library error.
  config.refused_login_result = 3;
  auto& sim = StartSim(config);
  int error = 0;
  EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("127.0.0.1", sim.port(), sim.rpc_port(), "admin", "nope",
                                      nullptr, nullptr, &error, nullptr, 0),
            nullptr);
  EXPECT_EQ(error, 3);
}

// Compares both requests of an open with independently built bytes. The sequence number is taken
// from the captured request because its starting value is not fixed.
TEST_F(VoreviOpen, RequestsAreByteExactAndMakeNoTextRpcConnection) {
  dvrsim::DvrSimConfig config;
  config.user = std::string(32, 'u');
  config.password = "pw";
  auto& sim = StartSim(config);
  int error = 0;
  ASSERT_NE(OpenEx(&error), nullptr) << std::hex << error;
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& type = requests[0];
  const auto& check = requests[1];
  EXPECT_EQ(type.command, 10u);
  EXPECT_EQ(check.command, 25u);
  EXPECT_NE(type.connection, check.connection);  // the check has a connection of its own
  const std::uint32_t seq = SequenceOf(type);
  // Consecutive requests count up by one, and 10000 is followed by 0: 57 gives 58, but 10000 does
  // not give 10001. Without the special case the test would fail whenever the open happened to
  // start at the wrap.
  EXPECT_EQ(SequenceOf(check), seq == 10000 ? 0 : seq + 1);

  std::vector<std::uint8_t> type_body;
  // The type request's body is two little-endian 32-bit words, 1 and 0, which make up the 8 bytes
  // announced in the call below.
  AppendLe(type_body, 1);
  AppendLe(type_body, 0);
  EXPECT_EQ(type.bytes, ExpectedRequest(10, 8, seq, type_body));
  // A 32-character user name fills its field without a terminating zero.
  std::vector<std::uint8_t> check_body = Padded(std::string(32, 'u'), 32);
  // The password is padded to 32 bytes like the user name, giving the 64-byte body announced
  // below.
  const auto pw = Padded("pw", 32);
  check_body.insert(check_body.end(), pw.begin(), pw.end());
  EXPECT_EQ(check.bytes, ExpectedRequest(25, 64, SequenceOf(check), check_body));
  // Nothing but the two 500-byte requests arrived.
  EXPECT_EQ(sim.ReceivedBytes(type.connection).size(), 500u);
  EXPECT_EQ(sim.ReceivedBytes(check.connection).size(), 500u);
  EXPECT_EQ(sim.RpcConnections(), 0u);
}

TEST_F(VoreviOpen, HostNameAndLongAddressTextsOpen) {
  auto& sim = StartSim();
  int error = 0;
  // "localhost" resolves from the hosts file; a scheme prefix is dropped.
  for (const char* address : {"localhost", "tcp://127.000.000.001"}) {
    SCOPED_TRACE(address);
    QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex(address, sim.port(), sim.rpc_port(), "admin",
                                                    "admin", nullptr, nullptr, &error, nullptr, 0);
    EXPECT_NE(h, nullptr) << std::hex << error;
    EXPECT_EQ(QZ_DVR_NET_Close_Device(h), QZ_DVR_NET_OK);
  }
}

// Separates two kinds of refusal: a missing or out-of-range argument, and an address text that is
// present but not acceptable as an address. The good values come from a running simulator, so each
// row has just its own reason to fail.
TEST_F(VoreviOpen, BadArgumentsAndAddresses) {
  auto& sim = StartSim();
  struct Case {
    const char* address;
    int port;
    const char* user;
    int error;
  };
  const int p = sim.port();
  // The port rows lie on both sides of 1 to 65535. The last user name has 33 characters, one more
  // than its 32-byte field in the login request can hold.
  const Case cases[] = {
      {nullptr, p, "admin", QZ_DVR_NET_E_ARGUMENT},
      {"", p, "admin", QZ_DVR_NET_E_ARGUMENT},
      {"127.0.0.1", 0, "admin", QZ_DVR_NET_E_ARGUMENT},
      {"127.0.0.1", -1, "admin", QZ_DVR_NET_E_ARGUMENT},
      {"127.0.0.1", 70000, "admin", QZ_DVR_NET_E_ARGUMENT},
      {"127.0.0.1", p, nullptr, QZ_DVR_NET_E_ARGUMENT},
      {"0.0.0.1", p, "admin", QZ_DVR_NET_E_ADDRESS},
      {"1.1", p, "admin", QZ_DVR_NET_E_ADDRESS},
      // A user name too long for the administrator check.
      {"127.0.0.1", p, "a-user-name-of-thirty-three-chars", QZ_DVR_NET_E_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.address ? c.address : "(null)") << ":" << c.port);
    int error = 0;
    EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex(c.address, c.port, 8000, c.user, "admin", nullptr,
                                        nullptr, &error, nullptr, 0),
              nullptr);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(VoreviOpen, NothingListeningFailsTheProbe) {
  auto& sim = StartSim();
  // Taken while the simulator runs, so that the open below aims at a port that had a listener
  // until the stop.
  const std::uint16_t port = sim.port();
  sim.Stop();
  int error = 0;
  EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("127.0.0.1", port, 8000, "admin", "admin", nullptr,
                                      nullptr, &error, nullptr, 0),
            nullptr);
  EXPECT_EQ(error, QZ_DVR_NET_E_PROBE_CONNECT);
}

// A listener whose queue is full: further connects are never answered.
class FullListener {
 public:
  // Binds a loopback port, listens with the smallest queue and fills it. A later connect then has
  // to wait for its time-out instead of being accepted or refused.
  FullListener() {
    fd_ = BindLoopback(&port_);
    ::listen(fd_, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Fill the accept queue (never accepted).
    for (int i = 0; i < 2; ++i) {
      // Non-blocking, since a connect to a full queue would otherwise hang this constructor. Two
      // are made because Linux still queues one connection at a backlog of 0.
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      // Kept open for the listener's lifetime, so the queue stays occupied while the test
      // connects.
      fillers_.push_back(c);
    }
    // The connects return before their handshakes are done; the pause gives the kernel time to
    // fill the queue before a caller uses the port.
    std::this_thread::sleep_for(100ms);
  }
  ~FullListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Client sockets owned by this object and closed in the destructor.
  std::vector<int> fillers_;
};

// Needs no simulator: the listener never answers, so the length of the wait shows which time-out
// was used.
TEST(VoreviConnect, TimeOutIsALibrarySetting) {
  FullListener listener;
  ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "700", 1);
  int error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex("127.0.0.1", listener.port(), 8000, "admin", "admin",
                                      nullptr, nullptr, &error, nullptr, 0),
            nullptr);
  // Measured before the variable is removed. The variable belongs to the whole process and would
  // otherwise also shorten the connects of later tests.
  const auto took = std::chrono::steady_clock::now() - start;
  ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS");
  EXPECT_EQ(error, QZ_DVR_NET_E_PROBE_CONNECT);
  // 50 ms of slack below the 700 ms setting. The lower bound rules out an immediate refusal, the
  // upper one a much longer wait.
  EXPECT_GE(took, 650ms);
  EXPECT_LT(took, 5s);
}

TEST_F(VoreviOpen, TypeAnswerFaults) {
  auto& sim = StartSim();
  struct Case {
    const char* what;
    dvrsim::ReplyScript script;
    int error;
  };
  // An answer that is wrong or cut off fails the open with a receive error, while one that is
  // merely split must be put together from several reads and succeed.
  const Case cases[] = {
      {"wrong word at offset 20", dvrsim::Overwrite(20, 2), QZ_DVR_NET_E_RECEIVE},
      {"closed after 400 bytes", dvrsim::CloseAfter(400), QZ_DVR_NET_E_RECEIVE},
      {"answer in pieces", dvrsim::SplitAt({1, 21, 27, 300}), 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim.ScriptReply(10, c.script);
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    QZ_DVR_NET_HANDLE h = OpenEx(&error);
    // 9 is the success value, so this one comparison covers both the failing and the working rows.
    EXPECT_EQ(h != nullptr, c.error == 9);
    EXPECT_EQ(error, c.error);
    // A closed connection is read six more times, 20 ms apart: well under the 5 s wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  }
}

TEST_F(VoreviOpen, TypeAnswerThatStopsHalfWayTimesOut) {
  auto& sim = StartSim();
  // 400 bytes, then silence: the next read waits 5 s.
  std::vector<std::uint8_t> part(400, 0);
  // Unlike a connection closed after 400 bytes, this one stays open, so the reader has no sign of
  // the end and only its time-out can finish the open.
  sim.ScriptReply(10, dvrsim::ReplaceWith(part));
  int error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenEx(&error), nullptr);
  EXPECT_EQ(error, QZ_DVR_NET_E_RECEIVE);
  // 100 ms of slack below the 5 s wait; the open must not give up early on a slow device.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
}

// Lets each of the two replies of an open either never start or stop part way, and checks the
// error, the step reached and the time taken.
TEST_F(VoreviOpen, DeviceThatTakesTheConnectionAndFallsSilent) {
  auto& sim = StartSim();
  dvrsim::ReplyScript stall_after_5;
  stall_after_5.stall_after = 5;
  struct Case {
    const char* what;
    std::uint32_t command;
    dvrsim::ReplyScript script;
    int error;
    std::size_t admin_checks;  // command 25 requests the open made
  };
  // Not one byte is told apart from an answer cut short; a silent type
  // answer ends the open before the administrator check.
  const Case cases[] = {
      {"type answer never comes", 10, dvrsim::Silent(), QZ_DVR_NET_E_NO_REPLY, 0},
      {"type answer stops after 400 bytes", 10, dvrsim::ReplaceWith(std::vector<std::uint8_t>(400, 0)),
       QZ_DVR_NET_E_RECEIVE, 0},
      {"administrator check never answers", 25, dvrsim::Silent(), QZ_DVR_NET_E_NO_REPLY, 1},
      {"administrator check stops after 5 bytes", 25, stall_after_5, QZ_DVR_NET_E_RECEIVE, 1},
  };
  ::setenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS", "300", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim.ScriptReply(c.command, c.script);
    // Counted before each row, because requests from earlier rows remain in the list.
    const std::size_t checks_before = sim.Requests(25).size();
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenEx(&error), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, c.error) << std::hex << error;
    // Shows how far the open got: it adds 0 when the type answer failed and 1 when the
    // administrator check itself went unanswered.
    EXPECT_EQ(sim.Requests(25).size(), checks_before + c.admin_checks);
    // One wait of the setting, not the built-in 5 s.
    EXPECT_GE(took, 290ms);
    // Below the built-in 5 s, so a library that ignored the 300 ms setting would fail here.
    EXPECT_LT(took, 4s);
  }
  ::unsetenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS");
}

TEST_F(VoreviOpen, AdminReplyFaults) {
  auto& sim = StartSim();
  std::vector<std::uint8_t> big(16, 0);
  // Little-endian 0x0258, that is 2 * 256 + 88 = 600, although the reply is only 16 bytes long.
  big[0] = 0x58;  // 600 bytes announced
  big[1] = 0x02;
  // 9 is the number of an accepted login, yet the open must still fail because of the announced
  // length.
  big[4] = 9;
  struct Case {
    const char* what;
    dvrsim::ReplyScript script;
    int error;
  };
  const Case cases[] = {
      {"reply in three pieces", dvrsim::SplitAt({3, 9}), 9},
      {"reply announcing 600 bytes", dvrsim::ReplaceWith(big), QZ_DVR_NET_E_RECEIVE},
      {"closed after 10 bytes", dvrsim::CloseAfter(10), QZ_DVR_NET_E_RECEIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim.ScriptReply(25, c.script);
    int error = 0;
    // The comparison holds for both outcomes: a handle for the split reply, none for the faulty
    // ones.
    EXPECT_EQ(OpenEx(&error) != nullptr, c.error == 9);
    EXPECT_EQ(error, c.error);
  }
}

// The return value carries either the device's login result or a library error code, so callers
// must compare it with the accepted results and not just test for zero.
TEST_F(VoreviOpen, CheckAdminPwdOnAnOpenDevice) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  QZ_DVR_NET_LOGIN_INFO_S login{};
  EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(h, "admin", "admin", 0, &login), 9);
  EXPECT_EQ(login.login_result, 9);
  // A refused check returns 0 and leaves the device open: the calls after it still use the same
  // handle.
  EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(h, "admin", "wrong", 0, &login), 0);
  EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(h, std::string(33, 'x').c_str(), "admin", 0, &login),
            QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(h, nullptr, "admin", 0, &login), QZ_DVR_NET_E_ARGUMENT);
  // Changes the device's answer while the handle is open. The next call returns the new result, so
  // nothing is remembered from the login at the open, and a null login info is allowed.
  sim.Configure([](dvrsim::DvrSimConfig& c) { c.login_result = 10; });
  EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(h, "admin", "admin", 0, nullptr), 10);
}

TEST_F(VoreviOpen, HandlesAreChecked) {
  StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // Its address is a valid pointer that the library never handed out, so it must be refused by
  // lookup and not by a null test alone.
  int fake_object = 0;
  // A non-null record, so that the I-frame request below is refused for its handle; a null record
  // is an argument error of its own.
  const int record[2] = {0, 0};
  QZ_DVR_NET_DATE_S date{};
  // Never issued, already closed, and NULL handles are all refused.
  ASSERT_EQ(QZ_DVR_NET_Close_Device(h), QZ_DVR_NET_OK);
  Forget(h);
  // After the close, h still holds its old pointer value, which makes it the stale handle of the
  // three.
  for (QZ_DVR_NET_HANDLE bad : {static_cast<QZ_DVR_NET_HANDLE>(nullptr),
                                static_cast<QZ_DVR_NET_HANDLE>(&fake_object), h}) {
    EXPECT_EQ(QZ_DVR_NET_Close_Device(bad), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_StartRealAV(bad, 0, 0, 0, 0, 1, 0, "admin", "admin"),
              QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_StopRealAV(bad, 0), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_SetRealDataCallBack(bad, 0, nullptr, nullptr), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(bad, 0), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_CloseStreamSound(bad, 0), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_SetStreamVolume(bad, 0, 0), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_RequestIFrame(bad, record), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_CheckAdminPwd(bad, "admin", "admin", 0, nullptr), QZ_DVR_NET_E_ARGUMENT);
    date.bytes[0] = 24;
    EXPECT_EQ(QZ_DVR_NET_GetLogCalendar(bad, date, "x"), QZ_DVR_NET_E_ARGUMENT);
  }
}

// Arguments are checked before support is: a call the library does not support still answers bad
// values with an argument error.
TEST_F(VoreviOpen, UnsupportedCallsAndRangeChecks) {
  StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // 65535 is the highest volume that passes the range check; 65536 is one too many.
  EXPECT_EQ(QZ_DVR_NET_SetStreamVolume(h, 0, 65535), QZ_DVR_NET_E_NOT_SUPPORTED);
  EXPECT_EQ(QZ_DVR_NET_SetStreamVolume(h, 0, 65536), QZ_DVR_NET_E_ARGUMENT);
  QZ_DVR_NET_DATE_S date{};
  // First date byte at its upper limit: 99 gets as far as the unsupported answer, 100 below is
  // refused as an argument.
  date.bytes[0] = 99;
  date.bytes[1] = 1;
  EXPECT_EQ(QZ_DVR_NET_GetLogCalendar(h, date, "log"), QZ_DVR_NET_E_NOT_SUPPORTED);
  EXPECT_EQ(QZ_DVR_NET_GetLogCalendar(h, date, ""), QZ_DVR_NET_E_ARGUMENT);
  date.bytes[0] = 100;
  EXPECT_EQ(QZ_DVR_NET_GetLogCalendar(h, date, "log"), QZ_DVR_NET_E_ARGUMENT);
  // One channel below zero and one above the range, tried on an open device so that the handle
  // cannot be the reason for the refusal.
  for (int channel : {-1, 17}) {
    EXPECT_EQ(QZ_DVR_NET_StartRealAV(h, 0, channel, 0, 0, 1, 0, "admin", "admin"),
              QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, channel), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, channel, nullptr, nullptr), QZ_DVR_NET_E_ARGUMENT);
    EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(h, channel), QZ_DVR_NET_E_ARGUMENT);
  }
  EXPECT_EQ(QZ_DVR_NET_RequestIFrame(h, nullptr), QZ_DVR_NET_E_ARGUMENT);
}

TEST(VoreviLibrary, VersionAndSocketStartUp) {
  EXPECT_STREQ(QZ_DVR_NET_GetSDKVersion(), "1.1.1.3");
  // Compares the pointers and not the text: both functions must return the very same string.
  EXPECT_EQ(QZ_DVR_NET_GetSDKVersion(), QZ_DVR_NET_GetZOPTVersion());
  // A clean-up with no start-up before it in this test must succeed, and so must a second start-up
  // without a clean-up in between.
  EXPECT_EQ(QZ_DVR_NET_Cleanup(), 0);
  EXPECT_EQ(QZ_DVR_NET_Init(), 0);
  EXPECT_EQ(QZ_DVR_NET_Init(), 0);
  EXPECT_EQ(QZ_DVR_NET_Cleanup(), 0);
}

}  // namespace
}  // namespace vorevi::test
