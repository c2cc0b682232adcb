// JW_NET_SearchUIDDev: the peer-to-peer cameras the connection service
// knows, into the caller's 42-byte records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "peer_camera_fixture.h"

namespace palomer::test {
namespace {

using PeerSearchTest = PeerCameraTest;

TEST_F(PeerSearchTest, FindsEveryRegisteredCamera) {
  int count = -1;
  std::vector<unsigned char> buffer(JW_NET_UID_RECORD_SIZE * 8, 0xEE);
  // Nobody registered yet.
  EXPECT_EQ(JW_NET_SearchUIDDev(buffer.data(), static_cast<int>(buffer.size()), &count), JW_NET_ERR_COMMAND);
  EXPECT_EQ(count, 0);

  StartCamera();
  const std::set<std::string> uids = {kCameraUid, "JWCAM-000002-TEST", "JWCAM-TWENTY-CHARS20"};
  std::vector<std::unique_ptr<ipcsim::IpcSim>> sims;
  std::vector<std::unique_ptr<ipcsim::P2pEndpoint>> cameras;
  for (const auto& uid : uids) {
    if (uid == kCameraUid) continue;
    sims.push_back(std::make_unique<ipcsim::IpcSim>());
    cameras.push_back(std::make_unique<ipcsim::P2pEndpoint>(*sims.back()));
    ASSERT_TRUE(cameras.back()->Start(uid, service_->address(), uid.size() % 2 == 0));
    ASSERT_TRUE(cameras.back()->WaitRegistered(5000));
  }
  ASSERT_EQ(JW_NET_SearchUIDDev(buffer.data(), static_cast<int>(buffer.size()), &count), 0);
  ASSERT_EQ(count, 3);
  std::set<std::string> found;
  for (int i = 0; i < count; ++i) {
    const unsigned char* r = buffer.data() + i * JW_NET_UID_RECORD_SIZE;
    found.insert(reinterpret_cast<const char*>(r));
    EXPECT_STREQ(reinterpret_cast<const char*>(r + JW_NET_UID_RECORD_TEXT2_OFFSET), "127.0.0.1");
  }
  EXPECT_EQ(found, uids);
  EXPECT_EQ(buffer[3 * JW_NET_UID_RECORD_SIZE], 0xEE);

  // A table too small for them all: -5 with the count, nothing written.
  std::vector<unsigned char> small(100, 0xEE);
  count = -1;
  EXPECT_EQ(JW_NET_SearchUIDDev(small.data(), static_cast<int>(small.size()), &count), JW_NET_ERR_COMMAND);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(small, std::vector<unsigned char>(100, 0xEE));
  EXPECT_EQ(JW_NET_SearchUIDDev(buffer.data(), 3 * JW_NET_UID_RECORD_SIZE, &count), 0);

  EXPECT_EQ(JW_NET_SearchUIDDev(nullptr, 100, &count), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_SearchUIDDev(small.data(), 0, &count), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_SearchUIDDev(small.data(), 100, nullptr), JW_NET_ERR_ARGUMENT);
  for (auto& c : cameras) c->Stop();
}

}  // namespace
}  // namespace palomer::test
