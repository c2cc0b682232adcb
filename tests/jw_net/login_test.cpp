// Login, logout, time-outs and the version text against the camera
// simulator: the bytes of the user-record request and the results for
// closed ports, host names, empty, refused and malformed replies.
#include "login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "camera_fixture.h"

namespace palomer::test {
namespace {

// Builds one fixed 32-byte account field of the request header, zero-padded. "admin" becomes 5
// letters and 27 zeros, text of exactly 32 characters fills the field with no terminator, and
// anything longer is cut at 32 so the copy stays inside the vector.
std::vector<uint8_t> Field(const std::string& text) {
  std::vector<uint8_t> f(32, 0);
  std::memcpy(f.data(), text.data(), std::min<std::size_t>(text.size(), 32));
  return f;
}

using LoginTest = CameraTest;

// Rebuilds the whole request by hand and compares it with the raw bytes the simulator received, so
// a change in field order, padding or length shows up here.
TEST_F(LoginTest, UserRecordRequestIsByteExact) {
  struct Case {
    const char* user;
    const char* password;
    // What the two 32-byte header fields must hold, after defaults are filled in and long text is
    // cut.
    std::string header_user;
    std::string header_password;
    int status;  // accounts the camera does not have are refused
  };
  const std::string u32(32, 'u');
  // The digits lie beyond the 32nd character and must not reach the wire. The 40 characters are
  // cut, not refused, unlike the 64 characters in BadArgumentsAreRefused.
  const std::string u40 = std::string(32, 'v') + "12345678";
  const Case cases[] = {
      {"admin", "admin", "admin", "admin", 0},
      {"", "", "admin", "admin", 0},            // defaults: "admin" and the default password
      {nullptr, nullptr, "admin", "admin", 0},  // absent is empty
      {u32.c_str(), "pw", u32, "pw", JW_NET_ERR_UNAUTHORIZED},  // 32 characters: no terminator
      {u40.c_str(), "pw", u40.substr(0, 32), "pw", JW_NET_ERR_UNAUTHORIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header_user);
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE];
    // The reply buffer's old contents go out as the request's payload, so it gets a recognisable
    // pattern. The value wraps at 256 (byte 37 is 259, stored as 3) and does not repeat within the
    // buffer, so a shifted or missing byte is noticed.
    for (std::size_t i = 0; i < sizeof reply; ++i) reply[i] = static_cast<unsigned char>(i * 7);
    // Copied before the login, because the login writes the reply over the same buffer.
    const std::vector<uint8_t> request_payload(reply, reply + sizeof reply);
    const std::size_t before = sim_.Commands().size();
    JW_NET_LOGIN login = nullptr;
    ASSERT_EQ(LogInAs(&login, c.user, c.password, reply), c.status);
    if (c.status == 0) {
      ASSERT_EQ(JW_NET_Logout(login), 0);
    }

    const auto commands = sim_.Commands();
    // Exactly one more command, although an accepted login has also been logged out by now: the
    // logout sends no command of its own.
    ASSERT_EQ(commands.size(), before + 1);
    const auto& raw = commands.back().request.raw;
    std::vector<uint8_t> expect = {'j', 'w', 'n', 'e', 't', '0', '1', 0};
    // The first word is the length of the whole message: an 88-byte header plus the 151-byte
    // payload, 239 in total. The header is 8 magic bytes, four 4-byte words (16) and two 32-byte
    // account fields (64).
    const auto words = Words({88 + 151, 0x1000001E, 0, 0});
    expect.insert(expect.end(), words.begin(), words.end());
    const auto user = Field(c.header_user);
    const auto password = Field(c.header_password);
    expect.insert(expect.end(), user.begin(), user.end());
    expect.insert(expect.end(), password.begin(), password.end());
    expect.insert(expect.end(), request_payload.begin(), request_payload.end());
    EXPECT_EQ(raw, expect);
  }
}

// Uses an account other than the administrator, with two single rights set, so that both the
// choice of record and the position of its bytes are checked.
TEST_F(LoginTest, ReplyBufferGetsTheUserRecord) {
  ipcsim::Account operator_account;
  operator_account.name = "op";
  operator_account.password = "secret";
  operator_account.rights[2] = 1;  // byte 74
  operator_account.rights[5] = 1;  // byte 77
  sim_.SetAccount(3, operator_account);
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(LogInAs(&login, "op", "secret", reply), 0);
  const auto record = sim_.UserRecord(3);
  // The caller gets the leading part of the simulator's record, cut to the size of the reply
  // buffer.
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + sizeof reply),
            std::vector<uint8_t>(record.begin(), record.begin() + JW_NET_LOGIN_REPLY_SIZE));
  EXPECT_EQ(reply[74], 1);
  EXPECT_EQ(reply[77], 1);
  // This byte lies between the two rights that were set. It must stay 0, which tells a correct
  // copy from one that smears or shifts the rights.
  EXPECT_EQ(reply[75], 0);
  EXPECT_EQ(JW_NET_Logout(login), 0);
}

// The device refuses the account (a wrong password, or any nonzero result
// in a reply that checks out): no login, told as unauthorized, the record
// zeroed. A reply that does not check out (bad magic) is no refusal: the
// login stands with the record zeroed.
TEST_F(LoginTest, RefusedUserRecordIsUnauthorizedAndABadReplyStillLogsIn) {
  // Just a header, with no payload. The magic differs from the "jwnet01" of the request from its
  // first byte on, while the length at offset 8 correctly says 88, so the magic is what fails the
  // check.
  std::vector<uint8_t> bad_magic(88, 0);
  bad_magic[0] = 'H';
  bad_magic[8] = 88;
  struct Case {
    const char* what;
    const char* password;
    // An empty optional leaves that part of the reply unscripted. The wrong password case sets
    // neither, so its refusal comes from the simulator's own account check.
    std::optional<uint32_t> result;
    std::optional<std::vector<uint8_t>> raw_reply;
    int status;
  };
  const Case cases[] = {
      {"wrong password", "nope", std::nullopt, std::nullopt, JW_NET_ERR_UNAUTHORIZED},
      {"refused by script", "admin", 1u, std::nullopt, JW_NET_ERR_UNAUTHORIZED},
      {"reply with a bad magic", "admin", std::nullopt, bad_magic, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::Script script;
    script.result = c.result;
    script.raw_reply = c.raw_reply;
    script.times = 1;
    if (c.result || c.raw_reply) sim_.SetScript(0x1000001E, script);
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE];
    // A filler other than zero, so the zeros expected below can only have been written by the
    // login.
    std::memset(reply, 0xAA, sizeof reply);
    NotifyLog log;
    // Starts as a non-null dummy, so the null expected after a refusal proves that the login
    // cleared it.
    JW_NET_LOGIN login = reinterpret_cast<JW_NET_LOGIN>(0x1);
    const std::size_t asked = CommandsWith(0x1000001E).size();
    ASSERT_EQ(JW_NET_Login(&login, "admin", c.password, "127.0.0.1", sim_.port(), 0, 2, 0, 0, 1000, RecordNotify,
                           reply, &log),
              c.status);
    // One request, answered at once: nothing is tried again.
    EXPECT_EQ(CommandsWith(0x1000001E).size(), asked + 1);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + sizeof reply), std::vector<uint8_t>(sizeof reply, 0));
    if (c.status == 0) {
      EXPECT_NE(login, nullptr);
      EXPECT_EQ(JW_NET_Logout(login), 0);
      continue;
    }
    EXPECT_EQ(login, nullptr);
    ASSERT_EQ(log.calls.size(), 2u);
    // The failure carries a non-null handle here because the device was reached and then refused.
    // When the connection itself fails, the handle is null, as ConnectionFailuresGiveConnectError
    // checks.
    EXPECT_NE(log.calls[1].first, nullptr);
    EXPECT_EQ(log.calls[1].second, JW_NET_STATE_FAILED);
  }
}

// The device sends only 80 bytes of record. Those are copied and the other 71 of the 151 must
// become zero, not keep the 0xAA put there before the call. The short reply still counts as a
// login.
TEST_F(LoginTest, ShortUserRecordLeavesNoStaleBytes) {
  ipcsim::Script short_reply;
  short_reply.payload = std::vector<uint8_t>(80, 0x11);
  sim_.SetScript(0x1000001E, short_reply);
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE];
  std::memset(reply, 0xAA, sizeof reply);
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(LogInAs(&login, "admin", "admin", reply), 0);
  std::vector<uint8_t> expect(sizeof reply, 0);
  std::fill(expect.begin(), expect.begin() + 80, 0x11);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + sizeof reply), expect);
  EXPECT_EQ(JW_NET_Logout(login), 0);
}

// The reply has a header but no record at all. Unlike a short record or a bad magic, this counts
// as a refusal, so the handle is cleared and the failure is notified.
TEST_F(LoginTest, EmptyReplyGivesUnauthorizedAndNoHandle) {
  ipcsim::Script empty;
  empty.payload = std::vector<uint8_t>{};
  sim_.SetScript(0x1000001E, empty);
  NotifyLog log;
  JW_NET_LOGIN login = reinterpret_cast<JW_NET_LOGIN>(0x1);
  EXPECT_EQ(JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim_.port(), 0, 2, 0, 0, 1000, RecordNotify,
                         login_reply_, &log),
            JW_NET_ERR_UNAUTHORIZED);
  EXPECT_EQ(login, nullptr);
  ASSERT_EQ(log.calls.size(), 2u);
  // The "connecting" notice comes before a handle exists, so it carries null.
  EXPECT_EQ(log.calls[0], std::make_pair(static_cast<void*>(nullptr), JW_NET_STATE_CONNECTING));
  EXPECT_NE(log.calls[1].first, nullptr);
  EXPECT_EQ(log.calls[1].second, JW_NET_STATE_FAILED);
}

// The first three cases never get a connection and fail with the connect error. The last one
// connects and is then closed on, which the login tolerates, so that case leaves the loop early.
TEST_F(LoginTest, ConnectionFailuresGiveConnectError) {
  struct Case {
    const char* what;
    std::string address;
    uint16_t port;
    bool script_close;
  };
  const Case cases[] = {
      {"closed port", "127.0.0.1", ClosedLoopbackPort(), false},
      {"host name", "localhost", sim_.port(), false},
      {"port 0", "127.0.0.1", 0, false},
      {"device closes without answer", "127.0.0.1", sim_.port(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.script_close) {
      ipcsim::Script refuse;
      refuse.refuse = true;
      refuse.times = 1;
      sim_.SetScript(0x1000001E, refuse);
    }
    NotifyLog log;
    JW_NET_LOGIN login = reinterpret_cast<JW_NET_LOGIN>(0x1);
    const int st = JW_NET_Login(&login, "admin", "admin", c.address.c_str(), c.port, 0, 2, 0, 0, 1000,
                                RecordNotify, login_reply_, &log);
    if (c.script_close) {
      // The device answered nothing at all: a refused read, the login stands.
      EXPECT_EQ(st, 0);
      EXPECT_EQ(JW_NET_Logout(login), 0);
      continue;
    }
    EXPECT_EQ(st, JW_NET_ERR_CONNECT);
    EXPECT_EQ(login, nullptr);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1], std::make_pair(static_cast<void*>(nullptr), JW_NET_STATE_FAILED));
  }
}

TEST_F(LoginTest, DeviceThatNeverAnswersIsNoLogin) {
  // A short reply wait from the settings file; the built-in one is 8 s.
  UseScratchSettings("never_answers", "[JWNet]\nCommandReplyWaitMs=300\n");
  // Init is what loads the settings file, so it has to follow the scratch file and come before the
  // first login.
  ASSERT_EQ(JW_NET_Init(), 0);
  struct Case {
    const char* what;
    std::size_t bytes_before_silence;
    int status;
  };
  // Silence from the start is told apart; a reply that stops part-way is
  // a reply that does not check out, which the login accepts.
  const Case cases[] = {
      {"not one byte", 0, JW_NET_ERR_NO_REPLY},
      {"5 bytes, then silence", 5, 0},
      {"the header's first 12 bytes, then silence", 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::Script stall;
    stall.stall_after = c.bytes_before_silence;
    stall.times = 1;
    sim_.SetScript(0x1000001E, stall);
    NotifyLog log;
    JW_NET_LOGIN login = reinterpret_cast<JW_NET_LOGIN>(0x1);
    const auto start = std::chrono::steady_clock::now();
    const int st = JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim_.port(), 0, 2, 0, 0, 1000,
                                RecordNotify, login_reply_, &log);
    // The login must sit out the 300 ms wait in each case, even when some bytes came. The bound is
    // 10 ms lower to allow for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(st, c.status);
    if (st == 0) {
      EXPECT_EQ(JW_NET_Logout(login), 0);
      continue;
    }
    EXPECT_EQ(login, nullptr);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].second, JW_NET_STATE_FAILED);
  }
  UseScratchSettings("never_answers_reset");
  // Loads the settings again without the 300 ms wait, so that later tests in this process do not
  // inherit it.
  JW_NET_Init();
}

TEST_F(LoginTest, BadArgumentsAreRefused) {
  JW_NET_LOGIN login = nullptr;
  const std::string long_text(64, 'x');
  EXPECT_EQ(
      JW_NET_Login(&login, "a", "b", nullptr, sim_.port(), 0, 2, 0, 0, 1000, nullptr, login_reply_, nullptr),
      JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(
      JW_NET_Login(&login, "a", "b", "127.0.0.1", sim_.port(), 0, 2, 0, 0, 1000, nullptr, nullptr, nullptr),
      JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_Login(nullptr, "a", "b", "127.0.0.1", sim_.port(), 0, 2, 0, 0, 1000, nullptr, login_reply_,
                         nullptr),
            JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(LogInAs(&login, long_text.c_str(), "b"), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(LogInAs(&login, "a", long_text.c_str()), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(login, nullptr);
  // The refusals come before any request is sent: the simulator has seen no command.
  EXPECT_TRUE(sim_.Commands().empty());
}

// A value out of range is replaced by the 5000 ms default, not clamped to the nearest limit:
// 100000 becomes 5000, while 60000 is kept as it is.
TEST_F(LoginTest, ConnectTimeOutIsKeptWithinItsRange) {
  const std::pair<int, int> cases[] = {
      {0, 5000}, {700000, 5000}, {100000, 5000}, {1000, 1000}, {60000, 60000}};
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    JW_NET_LOGIN login = nullptr;
    ASSERT_EQ(LogInAs(&login, "admin", "admin", nullptr, given), 0);
    // Looks behind the public handle to read the stored time-outs directly. The pointer is used
    // only until the logout below.
    const auto* inner = jwnet::LoginFromHandle(login);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->endpoint.connect_timeout_ms.load(), stored);
    EXPECT_EQ(inner->receive_timeout_ms.load(), 5000);
    EXPECT_EQ(JW_NET_SetTimeout(login, 2500, 7000), 0);
    EXPECT_EQ(inner->endpoint.connect_timeout_ms.load(), 2500);
    EXPECT_EQ(inner->receive_timeout_ms.load(), 7000);
    EXPECT_EQ(JW_NET_Logout(login), 0);
  }
}

TEST_F(LoginTest, HandlesAreCheckedAtLogoutAndSetTimeout) {
  JW_NET_LOGIN login = LogIn();
  EXPECT_EQ(JW_NET_Logout(nullptr), JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_SetTimeout(nullptr, 1, 1), JW_NET_ERR_HANDLE);
  int not_a_login = 0;
  // The address of a plain int must be turned down as a handle, not treated as a login.
  EXPECT_EQ(JW_NET_Logout(&not_a_login), JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_Logout(login), 0);
  EXPECT_EQ(JW_NET_Logout(login), JW_NET_ERR_HANDLE);  // already gone
  // Clears the fixture's copy of a handle that has already been logged out.
  login_ = nullptr;
}

TEST_F(LoginTest, PeerToPeerLoginToAnUnregisteredUidFailsThroughTheDefaultService) {
  NotifyLog log;
  JW_NET_LOGIN login = nullptr;
  EXPECT_EQ(JW_NET_Login(&login, "admin", "admin", "SIMUID0000000001", 0, JW_NET_MODE_P2P, 2, 0, 0, 1000,
                         RecordNotify, login_reply_, &log),
            JW_NET_ERR_CONNECT);
  EXPECT_EQ(login, nullptr);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[1].second, JW_NET_STATE_FAILED);
}

TEST(JwNetVersion, WritesExactly22Bytes) {
  char out[40];
  std::memset(out, 0x7F, sizeof out);
  EXPECT_EQ(JW_NET_GetVersion(out), 0);
  EXPECT_STREQ(out, "JW_NET_SDK_2013_08_15");
  // The text has 21 characters and its terminator makes 22. The filler from byte 22 on must be
  // untouched, since callers may pass a buffer of just that size.
  for (std::size_t i = 22; i < sizeof out; ++i) EXPECT_EQ(out[i], 0x7F);
  EXPECT_EQ(JW_NET_GetVersion(nullptr), JW_NET_ERR_ARGUMENT);
}

TEST(JwNetSettings, DefaultPasswordComesFromTheSettingsFile) {
  UseScratchSettings("default_password", "[JWNet]\nDefaultPassword=fromfile\n");
  ASSERT_EQ(JW_NET_Init(), 0);
  ipcsim::Options options;
  // The simulator's administrator gets the password from the settings file, so the login below,
  // which names none, succeeds only if that default was used.
  options.admin_password = "fromfile";
  ipcsim::IpcSim sim(options);
  ASSERT_TRUE(sim.Start());
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(
      JW_NET_Login(&login, "admin", "", "127.0.0.1", sim.port(), 0, 2, 0, 0, 1000, nullptr, reply, nullptr),
      0);
  const auto commands = sim.Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].request.password, "fromfile");
  EXPECT_EQ(commands[0].answered_result, 0u);
  EXPECT_EQ(reply[8], 'a');  // the account's record came back
  EXPECT_EQ(JW_NET_Logout(login), 0);
  UseScratchSettings("default_password_reset");
  JW_NET_Init();
}

// Trace lines stay off the host program's standard output; asked for by
// PALOMER_TRACE they go to standard error, and never carry the account.
TEST_F(LoginTest, DiagnosticsCarryNoCredentials) {
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(LogInAs(&login, "admin", "admin"), 0);
  // The variable changes between rounds without a new Init or login, so the library must look at
  // it again after start-up.
  for (const char* trace : {"", "1"}) {
    SCOPED_TRACE(trace);
    ::setenv("PALOMER_TRACE", trace, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    unsigned char record[JW_NET_DEVICE_INFO_SIZE] = {};
    unsigned int size = sizeof record;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, record, &size), 0);
    // Sends the start of the device record just read as the time settings. Only the call's result
    // and its trace line matter here.
    EXPECT_EQ(JW_NET_SetServerConfig(login, JW_NET_SET_TIME_CFG, record, JW_NET_TIME_CFG_SIZE), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const bool traced = *trace != '\0';
    // Compares presence with the switch, so one check demands the line when tracing is on and its
    // absence when it is off.
    EXPECT_EQ(err.find("Getconfig:cmd=10000001,size=372,result=0") != std::string::npos, traced) << err;
    EXPECT_EQ(err.find("Setconfig:cmd=264,size=76,result=0") != std::string::npos, traced) << err;
    // The account name and the password are both "admin", so this one search covers both.
    EXPECT_EQ(err.find("admin"), std::string::npos) << err;
  }
  ::unsetenv("PALOMER_TRACE");
  EXPECT_EQ(JW_NET_Logout(login), 0);
}

}  // namespace
}  // namespace palomer::test
