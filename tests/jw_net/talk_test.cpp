// Talk with a camera: the invite and acknowledgement requests, the invite
// reply, and the audio packets on the talk connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_fixture.h"
#include "talk_messages.h"

namespace palomer::test {
namespace {

using TalkTest = CameraTest;

// Drives the client's talk calls against a simulated camera and compares what the camera recorded
// with text and bytes built here by hand. The path is login, StartTalk (invite, reply,
// acknowledgement), SendTalkData, StopTalk, and a send succeeds only between a good start and the
// stop. The simulator keeps its talk sessions in a list, refused invites included, and the tests
// read results from it. Because the camera receives on its own side of the connection, most tests
// poll with WaitUntil before they look.
std::string Invite(uint16_t port, const std::string& user, const std::string& password) {
  // Content-Length counts this text only, so a change to the body moves the expected header with
  // it.
  const std::string body =
      "Audio-Channel: 11\r\nAEnc-Ability: g711a 64000 8000 1\r\n"
      "Transport-Ability: udp RTP/tcp RTP\r\nAudio-Port: 1200\r\n";
  return "POST http://127.0.0.1:" + std::to_string(port) +
         "/call_invite HTTP/1.1\r\nUser-Agent: tessavane-Client\r\n"
         "Content-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nAuthorization: " + user + " " + password + "\r\n\r\n" + body;
}

// The session line stands after the blank line, so it is body text and not a header. It has a
// space before the colon, unlike the headers, and the request carries no Content-Length. The
// comparison is exact, so these details must stay as they are.
std::string Ack(uint16_t port, const std::string& user, const std::string& password, int session) {
  return "POST http://127.0.0.1:" + std::to_string(port) +
         "/call_ack HTTP/1.1\r\nUser-Agent: tessavane-Client\r\n"
         "Content-Type: application/octet-stream\r\nAuthorization: " +
         user + " " + password + "\r\n\r\nSession-ID : " + std::to_string(session) + "\r\n\r\n";
}

TEST_F(TalkTest, InviteAndAcknowledgementAreByteExact) {
  JW_NET_LOGIN login = LogIn();
  ASSERT_EQ(JW_NET_StartTalk(login, 0, 0), 0);
  // StartTalk can return before the camera has taken in the acknowledgement, so the test waits for
  // it. The emptiness check comes first because it guards the access to element 0.
  ASSERT_TRUE(sim_.WaitUntil(
      [](const ipcsim::IpcSim& s) { return !s.TalkSessions().empty() && !s.TalkSessions()[0].ack.empty(); }));
  const auto session = sim_.TalkSessions()[0];
  EXPECT_EQ(session.invite, Invite(sim_.port(), "ipcam", "k30916"));
  // The number 57 is not set in this test; it is the session the simulator gives when no behaviour
  // has been chosen, and the client must send it back.
  EXPECT_EQ(session.ack, Ack(sim_.port(), "ipcam", "k30916", 57));
  EXPECT_EQ(session.reply_status, 200);
  EXPECT_EQ(JW_NET_StopTalk(login), 0);
}

TEST_F(TalkTest, AudioPacketsAreByteExact) {
  JW_NET_LOGIN login = LogIn();
  ASSERT_EQ(JW_NET_StartTalk(login, 0, 0), 0);
  // A frame of 324 bytes is the longest one accepted here; 325 is refused below. The values wrap
  // after 255, so byte 256 is 0 again.
  std::vector<char> frame(324);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i);
  ASSERT_EQ(JW_NET_SendTalkData(login, frame.data(), 324, 5000000, 0), 0);
  // The time stamp arrives as a low and a high 32-bit half: low 0 and high 1 make 4294967296
  // microseconds. A client that dropped the high half would send 0 instead of 4294967.
  ASSERT_EQ(JW_NET_SendTalkData(login, frame.data(), 1, 0x00000000, 0x00000001), 0);  // 2^32 us
  // This length is one more than the buffer holds, so the refusal has to come before the bytes are
  // read. The three refused calls must also leave no packet behind, as the wait below expects a
  // count of exactly 2.
  EXPECT_EQ(JW_NET_SendTalkData(login, frame.data(), 325, 0, 0), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_SendTalkData(login, frame.data(), 0, 0, 0), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_SendTalkData(login, nullptr, 10, 0, 0), JW_NET_ERR_FAILED);
  ASSERT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) {
    return !s.TalkSessions().empty() && s.TalkSessions()[0].packets.size() == 2;
  }));
  EXPECT_EQ(JW_NET_StopTalk(login), 0);
  const auto packets = sim_.TalkSessions()[0].packets;
  // The first four bytes are the frame for RTP over TCP: '$', channel 0 and the length 0x0150 =
  // 336, which is 12 header bytes plus 324 of audio. Then comes the RTP header: 0x80 for version
  // 2, payload type 127, sequence 0, time stamp 0x1388 = 5000 (5000000 us / 1000) and source 0.
  std::vector<uint8_t> expect = {0x24, 0, 0x01, 0x50, 0x80, 127, 0, 0, 0, 0, 0x13, 0x88, 0, 0, 0, 0};
  expect.insert(expect.end(), frame.begin(), frame.end());
  EXPECT_EQ(packets[0].raw, expect);  // 340 bytes, length field 336, time stamp 5000
  EXPECT_EQ(packets[0].raw.size(), 340u);
  EXPECT_EQ(packets[1].timestamp, 4294967u);  // 2^32 / 1000
  // The second packet has sequence 0 just like the first: the number does not count up.
  EXPECT_EQ(packets[1].sequence, 0u);
  EXPECT_EQ(packets[1].payload, std::vector<uint8_t>{0});
}

TEST_F(TalkTest, RefusedOrBrokenInvitesFail) {
  JW_NET_LOGIN login = LogIn();
  struct Case {
    const char* what;
    ipcsim::TalkBehaviour talk;
  };
  ipcsim::TalkBehaviour wrong_account;
  wrong_account.password = "other";  // the camera answers 401
  ipcsim::TalkBehaviour refused;
  refused.status = 403;
  ipcsim::TalkBehaviour no_session;
  no_session.raw_reply =
      "HTTP/1.1 200 OK\r\nAEnc-Format: g711a 1 8000 1\r\nTransport-Type: tcp\r\nAudio-Port: 1\r\n\r\n";
  ipcsim::TalkBehaviour bad_format;
  // The reply is complete apart from the format, where a word stands in place of the numbers.
  bad_format.raw_reply =
      "HTTP/1.1 200 OK\r\nSession-ID: 4\r\nAEnc-Format: g711a x\r\nTransport-Type: tcp\r\nAudio-Port: "
      "1\r\n\r\n";
  ipcsim::TalkBehaviour huge_session;
  // 99999999999 does not fit in 32 bits (the unsigned limit is 4294967295), so it must be refused
  // and not cut down to some other session number.
  huge_session.raw_reply =
      "HTTP/1.1 200 OK\r\nSession-ID: 99999999999\r\nAEnc-Format: g711a 1 8000 1\r\nTransport-Type: "
      "tcp\r\nAudio-Port: 1\r\n\r\n";
  ipcsim::TalkBehaviour not_http;
  not_http.raw_reply = std::string(600, 'x');
  const Case cases[] = {{"401", wrong_account},        {"403", refused},
                        {"no Session-ID", no_session}, {"bad AEnc-Format", bad_format},
                        {"overflow", huge_session},    {"garbage", not_http}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SetTalk(c.talk);
    // Sessions from earlier cases stay in the list, so each case checks for growth by one and then
    // looks at the last entry.
    const std::size_t before = sim_.TalkSessions().size();
    EXPECT_EQ(JW_NET_StartTalk(login, 0, 0), JW_NET_ERR_FAILED);
    // The connection was closed and nothing was acknowledged.
    ASSERT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
    const auto sessions = sim_.TalkSessions();
    ASSERT_EQ(sessions.size(), before + 1);
    EXPECT_TRUE(sessions.back().ack.empty());
    // A failed start must leave no half-open talk on the login, which itself stays usable for the
    // next case.
    EXPECT_EQ(JW_NET_SendTalkData(login, "a", 1, 0, 0), JW_NET_ERR_FAILED);
  }
}

TEST_F(TalkTest, InviteReplyInPiecesIsStillRead) {
  JW_NET_LOGIN login = LogIn();
  ipcsim::TalkBehaviour split;
  split.session_id = 1234;
  // The pieces come 100 ms apart, so a single read cannot return the whole reply; the client has
  // to collect them until the headers are complete.
  split.splits = {5, 20, 30, 31};
  split.split_delay_ms = 100;
  sim_.SetTalk(split);
  ASSERT_EQ(JW_NET_StartTalk(login, 0, 0), 0);
  ASSERT_TRUE(sim_.WaitUntil(
      [](const ipcsim::IpcSim& s) { return !s.TalkSessions().empty() && !s.TalkSessions()[0].ack.empty(); }));
  EXPECT_NE(sim_.TalkSessions()[0].ack.find("Session-ID : 1234\r\n\r\n"), std::string::npos);
  EXPECT_EQ(JW_NET_StopTalk(login), 0);
}

TEST_F(TalkTest, HandlesAndClosedTalk) {
  JW_NET_LOGIN login = LogIn();
  EXPECT_EQ(JW_NET_StartTalk(nullptr, 0, 0), JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_StopTalk(nullptr), JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_SendTalkData(nullptr, "a", 1, 0, 0), JW_NET_ERR_HANDLE);
  // A valid login without a talk gives the general failure, while a null login gives the handle
  // error; callers can tell the two apart.
  EXPECT_EQ(JW_NET_SendTalkData(login, "a", 1, 0, 0), JW_NET_ERR_FAILED);  // never started
  ASSERT_EQ(JW_NET_StartTalk(login, 0, 0), 0);
  EXPECT_EQ(JW_NET_StopTalk(login), 0);
  EXPECT_EQ(JW_NET_SendTalkData(login, "a", 1, 0, 0), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_StopTalk(login), 0);  // twice is harmless
  EXPECT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
}

TEST(TalkSettings, TalkAccountComesFromTheSettingsFile) {
  // The settings must be in place before JW_NET_Init and the talk start. The simulator below
  // accepts the same account, so a client still using its default one would be refused.
  UseScratchSettings("talk_account", "[JWNet]\nTalkUser=talker\nTalkPassword=s3cret\n");
  ASSERT_EQ(JW_NET_Init(), 0);
  ipcsim::IpcSim sim;
  ASSERT_TRUE(sim.Start());
  ipcsim::TalkBehaviour talk;
  talk.user = "talker";
  talk.password = "s3cret";
  sim.SetTalk(talk);
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim.port(), 0, 2, 0, 0, 1000, nullptr, reply,
                         nullptr),
            0);
  EXPECT_EQ(JW_NET_StartTalk(login, 0, 0), 0);
  // No wait is needed here: StartTalk has returned success, so the camera must already have read
  // the invite in order to answer it.
  EXPECT_NE(sim.TalkSessions().at(0).invite.find("Authorization: talker s3cret\r\n"), std::string::npos);
  EXPECT_EQ(JW_NET_Logout(login), 0);  // also closes the talk connection
  EXPECT_TRUE(sim.WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
}

}  // namespace
}  // namespace palomer::test
