// A rendezvous service and a camera simulator that serves peer-to-peer
// logins on loopback, with the camera library pointed at the service, for
// the tests of peer-to-peer logins.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ipc_sim.h"
#include "jw_net.h"
#include "login.h"
#include "p2p_endpoint.h"
#include "rendezvous_service.h"

namespace palomer::test {

inline constexpr char kCameraUid[] = "JWCAM-000001-TEST";
inline constexpr int kCameraChannels = 4;

class PeerCameraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers the camera (direct: it also takes direct sessions) and waits for it.
  void StartCamera(bool direct = true);
  // Logs in by UID as admin/admin.
  int LogIn(JW_NET_LOGIN* out, const char* uid = kCameraUid, const char* password = "admin",
            JW_NET_NOTIFY_CALLBACK notify = nullptr, void* user = nullptr);
  // Starts the camera and logs in; the login (also in login_).
  JW_NET_LOGIN Connected(bool direct = true);
  jwnet::Login* Inner() const { return jwnet::LoginFromHandle(login_); }

  // The I/O controls the camera got with this type.
  std::vector<ipcsim::IoctrlLog> IoctrlsOfType(uint32_t type) const { return endpoint_->IoctrlsOfType(type); }

  std::unique_ptr<p2p::RendezvousService> service_;
  ipcsim::IpcSim sim_{ipcsim::Options{false, kCameraChannels}};
  std::unique_ptr<ipcsim::P2pEndpoint> endpoint_;
  JW_NET_LOGIN login_ = nullptr;
  unsigned char reply_[JW_NET_LOGIN_REPLY_SIZE] = {};
};

// The expected command frame: header (user and password fields of 32
// bytes) and payload, as the camera should receive it.
std::vector<uint8_t> CommandFrame(uint32_t code, const std::string& user, const std::string& password,
                                  const std::vector<uint8_t>& payload);

}  // namespace palomer::test
