// Peer-to-peer logins by UID through the rendezvous service: the bytes of
// the login request and the channel-count question, direct and relayed
// sessions, failures, the channel count and the channel numbers it gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "camera_fixture.h"
#include "p2p_client/peer_session.h"
#include "p2p_ioctrl.h"
#include "peer_camera_fixture.h"

namespace palomer::test {
namespace {

using PeerLoginTest = PeerCameraTest;

TEST_F(PeerLoginTest, LoginRequestAndChannelCountAreByteExact) {
  Connected();
  // The user record request: get 0x1000001E as I/O control 0xFF00301E with
  // {164, 0, user at 8, password at 40, zeros}.
  std::vector<uint8_t> record(164, 0);
  record[0] = 164;
  std::memcpy(record.data() + 8, "admin", 5);
  std::memcpy(record.data() + 40, "admin", 5);
  const auto logins = IoctrlsOfType(0xFF00301E);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].number, 0u);
  EXPECT_EQ(logins[0].data, CommandFrame(0x1000001E, "admin", "admin", record));
  // The channel-count question: 816 with 4 zero bytes on the command channel.
  const auto counts = IoctrlsOfType(816);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].number, 0u);
  EXPECT_EQ(counts[0].data, std::vector<uint8_t>(4, 0));
  // The caller's reply gets bytes 8..158 of the user record.
  const auto account = sim_.UserRecord(0);
  EXPECT_EQ(std::vector<uint8_t>(reply_, reply_ + sizeof reply_),
            std::vector<uint8_t>(account.begin() + 8, account.begin() + 159));
  EXPECT_EQ(Inner()->peer->channel_count(), static_cast<uint32_t>(kCameraChannels));
  // The command channel was opened as number 0 by "admin".
  const auto opens = endpoint_->agent()->Opens();
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens[0].number, 0u);
  EXPECT_EQ(opens[0].account, "admin");
  EXPECT_EQ(opens[0].refused, 0u);
  EXPECT_EQ(service_->relays_spliced(), 0);
}

TEST_F(PeerLoginTest, OutwardOnlyCameraIsReachedThroughTheRelay) {
  Connected(false);
  EXPECT_EQ(service_->relays_spliced(), 1);
  unsigned char info[JW_NET_DEVICE_INFO_SIZE] = {};
  unsigned int size = sizeof info;
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_DEVICE_INFO, info, &size), 0);
  EXPECT_EQ(std::vector<uint8_t>(info, info + size), *sim_.Record(JW_NET_GET_DEVICE_INFO));
}

TEST_F(PeerLoginTest, FailuresGiveNoHandle) {
  StartCamera();
  struct Case {
    const char* what;
    const char* uid;
    const char* password;
    int code;
  };
  const Case cases[] = {
      {"unknown UID", "JWCAM-UNKNOWN-9", "admin", JW_NET_ERR_CONNECT},
      {"UID too long for the service", "JWCAM-000001-TEST-AND-MORE", "admin", JW_NET_ERR_CONNECT},
      // The session's handshake fails on the password's proof: the login error of a wrong password.
      {"wrong password", kCameraUid, "wrong", JW_NET_ERR_UNAUTHORIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NotifyLog log;
    JW_NET_LOGIN login = reinterpret_cast<JW_NET_LOGIN>(0x1);
    const std::size_t commands = endpoint_->Ioctrls().size();
    EXPECT_EQ(LogIn(&login, c.uid, c.password, RecordNotify, &log), c.code);
    EXPECT_EQ(endpoint_->Ioctrls().size(), commands);  // no command frame reached the camera
    EXPECT_EQ(login, nullptr);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], std::make_pair(static_cast<void*>(nullptr), JW_NET_STATE_CONNECTING));
    EXPECT_NE(log.calls[1].first, nullptr);  // the login that failed
    EXPECT_EQ(log.calls[1].second, JW_NET_STATE_FAILED);
  }
  // A refused user record fails the login too.
  ipcsim::Script refused;
  refused.result = 1;
  sim_.SetScript(0x1000001E, refused);
  JW_NET_LOGIN login = nullptr;
  EXPECT_EQ(LogIn(&login), JW_NET_ERR_CONNECT);
  EXPECT_EQ(login, nullptr);
  // Nothing is left open at the camera.
  EXPECT_TRUE(endpoint_->WaitUntil([&] { return endpoint_->OpenChannels() == 0; }));
}

TEST_F(PeerLoginTest, NoServiceNoLogin) {
  StartCamera();
  service_->Stop();
  JW_NET_LOGIN login = nullptr;
  EXPECT_EQ(LogIn(&login), JW_NET_ERR_CONNECT);
  EXPECT_EQ(login, nullptr);
}

// The channel count decides the numbers of the other channels.
TEST_F(PeerLoginTest, ChannelNumbersFollowTheChannelCount) {
  struct Case {
    const char* what;
    bool answer;
    std::optional<uint32_t> count;
    uint32_t expected;
  };
  const Case cases[] = {
      {"four channels", true, 4, 4},
      {"the camera's own count", true, std::nullopt, kCameraChannels},
      {"a count beyond reason", true, 100000, 0},
      {"no answer", false, std::nullopt, 0},
  };
  StartCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::P2pBehaviour b;
    b.answer_channel_count = c.answer;
    b.channel_count = c.count;
    endpoint_->SetBehaviour(b);
    JW_NET_LOGIN login = nullptr;
    if (!c.answer) {
      // The question waits for the receive time-out (5 s) before it gives up.
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(LogIn(&login), 0);
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    } else {
      ASSERT_EQ(LogIn(&login), 0);
    }
    auto* peer = jwnet::LoginFromHandle(login)->peer.get();
    EXPECT_EQ(peer->channel_count(), c.expected);
    EXPECT_EQ(peer->DownloadNumber(), c.expected + 6);
    EXPECT_EQ(peer->PlaybackNumber(0), c.expected + 2);
    EXPECT_EQ(peer->PlaybackNumber(3), c.expected + 5);
    EXPECT_EQ(JW_NET_Logout(login), 0);
  }
}

TEST_F(PeerLoginTest, LogoutClosesTheSessionAndTheHandle) {
  Connected();
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return endpoint_->OpenChannels() == 1; }));
  EXPECT_EQ(JW_NET_Logout(login_), 0);
  EXPECT_EQ(JW_NET_Logout(login_), JW_NET_ERR_HANDLE);
  login_ = nullptr;
  EXPECT_TRUE(endpoint_->WaitUntil([&] { return endpoint_->agent()->SessionCount() == 0; }));
  EXPECT_EQ(endpoint_->OpenChannels(), 0u);
}

TEST_F(PeerLoginTest, ShutDownOfTheLibraryWithALoginOpen) {
  Connected();
  JW_NET_DeInit();
  unsigned char info[JW_NET_DEVICE_INFO_SIZE] = {};
  unsigned int size = sizeof info;
  EXPECT_EQ(JW_NET_GetServerConfig(login_, JW_NET_GET_DEVICE_INFO, info, &size), JW_NET_ERR_COMMAND);
  EXPECT_EQ(JW_NET_Logout(login_), 0);
  login_ = nullptr;
  ASSERT_EQ(JW_NET_Init(), 0);
  EXPECT_EQ(LogIn(&login_), 0);
}

}  // namespace
}  // namespace palomer::test
