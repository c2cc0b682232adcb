/*
 * Gives each test one simulated camera and an initialised library, together with helpers that
 * build and read little-endian records. SetUp points the configuration folder at a scratch
 * directory before it initialises the library, then starts the simulator. A login made through
 * LogIn is kept in login_, and TearDown logs it out while the simulator still runs, then stops the
 * simulator and the library.
 */
#include "camera_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/fixtures.h"

namespace palomer::test {

void UseScratchSettings(const std::string& test_name, const std::string& ini) {
  const std::string dir = ScratchDir("jw_net_" + test_name);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  if (!ini.empty()) {
    std::filesystem::create_directories(dir + "/palomer");
    std::ofstream(dir + "/palomer/jwnet.ini") << ini;
  }
}

// Binding to port 0 lets the kernel pick a free port, getsockname reads it back, and closing the
// socket leaves that port without a listener.
uint16_t ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

void CameraTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  UseScratchSettings(std::string(info->test_suite_name()) + "_" + info->name());
  ASSERT_EQ(JW_NET_Init(), 0);
  ASSERT_TRUE(sim_.Start());
}

void CameraTest::TearDown() {
  if (login_ != nullptr) {
    EXPECT_EQ(JW_NET_Logout(login_), 0);
  }
  login_ = nullptr;
  sim_.Stop();
  JW_NET_DeInit();
}

// TearDown logs out login_ alone, so a test that passes another out pointer must log that login
// out itself. Without a reply buffer the fixture's own login_reply_ is used.
int CameraTest::LogInAs(JW_NET_LOGIN* out, const char* user, const char* password, void* reply,
                        int timeout_ms) {
  return JW_NET_Login(out, user, password, "127.0.0.1", sim_.port(), JW_NET_MODE_DIRECT,
                      JW_NET_PROTO_HTTP_LIVE, 0, 0, timeout_ms, nullptr,
                      reply != nullptr ? reply : login_reply_, nullptr);
}

JW_NET_LOGIN CameraTest::LogIn() {
  EXPECT_EQ(LogInAs(&login_, "admin", "admin"), 0);
  EXPECT_NE(login_, nullptr);
  return login_;
}

std::vector<ipcsim::CommandLog> CameraTest::CommandsWith(uint32_t code) const {
  std::vector<ipcsim::CommandLog> out;
  for (auto& c : sim_.Commands())
    if (c.request.code == code) out.push_back(c);
  return out;
}

int RecordNotify(void* handle, int state, void* user, const JW_NET_MEDIA_INFO_S*) {
  static_cast<NotifyLog*>(user)->calls.emplace_back(handle, state);
  return 0;
}

uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  // Shifts of 0, 8, 16 and 24 bits emit the low byte first: 4096 becomes 00 10 00 00.
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

}  // namespace palomer::test
