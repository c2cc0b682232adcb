#include "peer_camera_fixture.h"

#include <cstring>

#include "camera_fixture.h"

namespace palomer::test {

void PeerCameraTest::SetUp() {
  p2p::ServiceOptions options;
  options.keep_relayed_bytes = true;  // what a capture at the relay would hold
  service_ = std::make_unique<p2p::RendezvousService>(options);
  ASSERT_TRUE(service_->Start());
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  UseScratchSettings(std::string("p2p_") + info->test_suite_name() + "_" + info->name(),
                     "[JWNet]\nP2PServer=" + service_->address() + "\n");
  ASSERT_EQ(JW_NET_Init(), 0);
  endpoint_ = std::make_unique<ipcsim::P2pEndpoint>(sim_, kCameraChannels);
}

void PeerCameraTest::TearDown() {
  if (login_ != nullptr) {
    EXPECT_EQ(JW_NET_Logout(login_), 0);
  }
  login_ = nullptr;
  endpoint_->Stop();
  JW_NET_DeInit();
  service_->Stop();
}

void PeerCameraTest::StartCamera(bool direct) {
  ASSERT_TRUE(endpoint_->Start(kCameraUid, service_->address(), direct));
  ASSERT_TRUE(endpoint_->WaitRegistered(5000));
}

int PeerCameraTest::LogIn(JW_NET_LOGIN* out, const char* uid, const char* password, JW_NET_NOTIFY_CALLBACK notify,
                          void* user) {
  return JW_NET_Login(out, "admin", password, uid, 0, JW_NET_MODE_P2P, JW_NET_PROTO_HTTP_LIVE, 0, 0, 5000, notify,
                      reply_, user);
}

JW_NET_LOGIN PeerCameraTest::Connected(bool direct) {
  StartCamera(direct);
  EXPECT_EQ(LogIn(&login_), 0);
  EXPECT_NE(login_, nullptr);
  return login_;
}

std::vector<uint8_t> CommandFrame(uint32_t code, const std::string& user, const std::string& password,
                                  const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = {'j', 'w', 'n', 'e', 't', '0', '1', 0};
  const auto words = Words({static_cast<uint32_t>(88 + payload.size()), code, 0, 0});
  f.insert(f.end(), words.begin(), words.end());
  std::vector<uint8_t> field(32, 0);
  std::memcpy(field.data(), user.data(), std::min<std::size_t>(user.size(), 32));
  f.insert(f.end(), field.begin(), field.end());
  std::fill(field.begin(), field.end(), 0);
  std::memcpy(field.data(), password.data(), std::min<std::size_t>(password.size(), 32));
  f.insert(f.end(), field.begin(), field.end());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

}  // namespace palomer::test
