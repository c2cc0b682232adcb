// Disconnecting a DVR that no longer answers, in a private network
// namespace: the simulated DVR listens on the namespace's second address,
// and the test makes that address silent (its packets leave by the veth
// pair to a link address nobody has), so every new connection to it waits
// its whole connect timeout. Ending the session's alarm subscription tells
// the device on a new connection; the disconnect hands that end to a thread
// of its own, so the caller (the window's thread) goes on at once, and the
// session has ended, nothing of it left running, when the connector goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "base_services/le_bytes.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "support/netns.h"
#include "support/threads.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDeviceAddress = "10.99.0.2";

// While it lives, packets to the device's address go out by the veth pair
// to a link address that no interface has, and vanish: no refusal, no
// unreachable host, only silence.
class SilentDevice {
 public:
  SilentDevice() {
    cut_ = std::system("ip route del local 10.99.0.2 table local") == 0;
    neighbour_ = cut_ && std::system("ip neigh replace 10.99.0.2 lladdr 02:00:00:00:00:99 dev v0 nud permanent") == 0;
  }
  ~SilentDevice() {
    if (neighbour_) (void)std::system("ip neigh del 10.99.0.2 dev v0");
    if (cut_) (void)std::system("ip route add local 10.99.0.2 dev v1 table local");
  }
  bool silent() const { return cut_ && neighbour_; }

 private:
  bool cut_ = false;
  bool neighbour_ = false;
};

class ScopedConnectTimeout {
 public:
  explicit ScopedConnectTimeout(const char* ms) { ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", ms, 1); }
  ~ScopedConnectTimeout() { ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS"); }
};

class SessionEndNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    PALOMER_REQUIRE_PRIVATE_NETNS();
    if (!std::getenv("PALOMER_NETNS_VETH")) GTEST_SKIP() << "no veth pair in this namespace";
    sim_ = AddDvr(9);
  }
  // A DVR simulator on the device address (a port of its own) and its entry.
  std::unique_ptr<dvrsim::DvrSim> AddDvr(int id) {
    dvrsim::DvrSimConfig config;
    config.address = kDeviceAddress;
    auto sim = std::make_unique<dvrsim::DvrSim>(config);
    EXPECT_TRUE(sim->Start());
    auto d = std::make_unique<_devInfo>();
    d->kind = kDeviceKindDvr;
    d->id = id;
    le::SetText(d->address, kDeviceAddress);
    le::SetText(d->display, "Yard(10.99.0.2)");
    d->media_port = sim->port();
    d->command_port = sim->rpc_port();
    d->user = config.user;
    d->password = config.password;
    lists_.devices.push_back(std::move(d));
    return sim;
  }
  _devInfo& Entry() { return *lists_.devices.back(); }
  // Connects the last entry with alarms subscribed, as the program does.
  void Connect(DeviceConnector& connector, dvrsim::DvrSim& sim) {
    connector.SetAlarmCallback(&CDevice::AlarmToHost);
    ASSERT_TRUE(ConnectDeviceEntry(connector, &Entry()));
    ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  }
  void Connect(DeviceConnector& connector) { Connect(connector, *sim_); }

  std::unique_ptr<dvrsim::DvrSim> sim_;
  FakeSessionHost host_;
  DeviceLists lists_;
};

TEST_F(SessionEndNetns, DisconnectingADvrThatFellSilentReturnsAtOnceAndTheSessionEndsAfterwards) {
  auto channel = std::make_unique<_ChnlInfo>();
  channel->id = 90;
  channel->device_id = Entry().id;
  lists_.channels.push_back(std::move(channel));
  // A connect waits 8 s for a device that does not answer.
  ScopedConnectTimeout timeout("8000");
  {
    DeviceConnector connector(&host_);
    Connect(connector);
    lists_.channels.back()->session = Entry().session;

    SilentDevice silent;
    ASSERT_TRUE(silent.silent());
    bool reloaded = false;
    DisconnectHooks hooks;
    hooks.reload_tree = [&] { reloaded = true; };
    hooks.end_session = [&](DeviceSession* session) { connector.EndSession(session); };
    const auto start = std::chrono::steady_clock::now();
    DisconnectDevice(lists_, Entry(), hooks);
    const auto took = std::chrono::steady_clock::now() - start;
    // Ending the subscription on the calling thread waited the connect's
    // 8 s for the device to take the stop; the disconnect does not.
    EXPECT_LT(took, 4s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(Entry().session, nullptr);
    EXPECT_EQ(lists_.channels.back()->session, nullptr);
  }
  // The connector went: the session it was ending has ended.
  EXPECT_EQ(palomer::test::ThreadsNamed(CDevice::kAlarmWatchThreadName), 0);
  EXPECT_EQ(palomer::test::ThreadsNamed("vv-alarm"), 0);
}

// Closing the program ends its DVR sessions together: two devices that fell
// silent are waited for about one connect timeout, not one after the other.
TEST_F(SessionEndNetns, SessionsOfSilentDvrsEndedTogetherAreWaitedForOnce) {
  ScopedConnectTimeout timeout("5000");
  DeviceConnector connector(&host_);
  Connect(connector);
  _devInfo& first = Entry();
  const std::unique_ptr<dvrsim::DvrSim> second_sim = AddDvr(10);
  Connect(connector, *second_sim);
  _devInfo& second = Entry();
  ASSERT_NE(first.session, nullptr);
  ASSERT_NE(second.session, nullptr);

  SilentDevice silent;
  ASSERT_TRUE(silent.silent());
  const auto start = std::chrono::steady_clock::now();
  for (_devInfo* d : {&first, &second}) {
    connector.EndSession(d->session);
    d->session = nullptr;
  }
  connector.WaitForEndedSessions();
  const auto took = std::chrono::steady_clock::now() - start;
  // One after the other they took two of the 5 s connects.
  EXPECT_LT(took, 8s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  EXPECT_EQ(palomer::test::ThreadsNamed(CDevice::kAlarmWatchThreadName), 0);
}

// A session ended off the calling thread still tells a device that answers
// that its alarm subscription ends, and leaves nothing of it running.
TEST_F(SessionEndNetns, TheEndOfAnAnsweringDvrsSessionTellsItTheSubscriptionEnds) {
  DeviceConnector connector(&host_);
  Connect(connector);
  DisconnectHooks hooks;
  hooks.end_session = [&](DeviceSession* session) { connector.EndSession(session); };
  DisconnectDevice(lists_, Entry(), hooks);
  EXPECT_EQ(Entry().session, nullptr);
  EXPECT_TRUE(sim_->WaitUntil([&] { return sim_->alarms().Stops() == 1 && sim_->alarms().Subscribers() == 0; }, 10s));
  EXPECT_TRUE(sim_->WaitUntil([&] { return palomer::test::ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 10s));
}

}  // namespace
}  // namespace palomer::devices::test
