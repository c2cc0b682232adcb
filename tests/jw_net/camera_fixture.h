// A camera simulator on an ephemeral loopback port and a login to it, for
// the tests of the camera library. Settings come from a scratch folder so
// no user configuration leaks in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ipc_sim.h"
#include "jw_net.h"

namespace palomer::test {

// Points the library's configuration folder at a fresh scratch folder and
// writes `ini` (when not empty) as its jwnet.ini.
void UseScratchSettings(const std::string& test_name, const std::string& ini = "");

// A loopback port on which nothing listens.
uint16_t ClosedLoopbackPort();

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Logs in to the simulator as admin/admin; fails the test otherwise.
  JW_NET_LOGIN LogIn();
  int LogInAs(JW_NET_LOGIN* out, const char* user, const char* password, void* reply = nullptr,
              int timeout_ms = 1000);

  // The commands the simulator got with this code.
  std::vector<ipcsim::CommandLog> CommandsWith(uint32_t code) const;

  ipcsim::IpcSim sim_;
  JW_NET_LOGIN login_ = nullptr;
  unsigned char login_reply_[JW_NET_LOGIN_REPLY_SIZE] = {};
};

// The notify calls of a login: (handle, state) in order.
struct NotifyLog {
  std::vector<std::pair<void*, int>> calls;
};
// A notify callback that records into the NotifyLog given as user value.
int RecordNotify(void* handle, int state, void* user, const JW_NET_MEDIA_INFO_S* info);

// Little-endian words of a byte vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at);
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);

}  // namespace palomer::test
