// Disconnecting a DVR that no longer answers, in a private network
// namespace: the simulated DVR listens on the namespace's second address,
// and the test makes that address silent (its packets leave by the veth
// pair to a link address nobody has), so its running connections fall
// silent and every new connection to it waits its whole connect timeout.
// The disconnect and the session's end never wait on the device: they make
// no new connection (the alarm subscription ends with the device's handle,
// without a word to the device) and leave the attempts under way (the
// channels' reconnects, the alarm watch's look) to end by themselves.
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
#include "mkstream_source.h"
#include "session_test_util.h"
#include "support/dark_port.h"
#include "support/fixtures.h"
#include "support/netns.h"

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
    config.live_source = dvrsim::MkstreamSourceFactory(
        dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k")));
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
  palomer::test::ScopedConnectTimeout timeout("8000");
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
  // The connector went: the session it was ending has ended, and a look of
  // the alarm watch under way ended with the device's handle.
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 15s));
  EXPECT_EQ(ThreadsNamed("vv-alarm"), 0);
}

// The DVR's network goes dark while four of its channels show and one of
// them records: every stream falls silent and is told lost, and each
// channel's reconnect then waits in a connect the device never answers
// (20 s here), as does the alarm watch's look. The tree's Disconnect (each
// channel's recording stopped and its window emptied, as the live-view
// windows do) returns at once, without waiting for those attempts, and so
// does the program's wait for the sessions it ended (Exit): each within
// 5 s, with no new connection to the device; the recording's file is
// whole. The attempts left under way end by themselves.
TEST_F(SessionEndNetns, DisconnectAndExitWithADvrWhoseNetworkWentDarkReturnAtOnce) {
  constexpr int kChannels = 4;
  for (int ch = 0; ch < kChannels; ++ch) {
    auto channel = std::make_unique<_ChnlInfo>();
    channel->id = 90 + ch;
    channel->device_id = Entry().id;
    channel->channel = static_cast<std::uint8_t>(ch);
    lists_.channels.push_back(std::move(channel));
  }
  palomer::test::ScopedConnectTimeout timeout("20000");
  DeviceConnector connector(&host_);
  Connect(connector);
  DeviceSession* session = Entry().session;
  for (auto& c : lists_.channels) {
    c->session = session;
    ASSERT_EQ(session->OpenChannel(nullptr, c->channel, 0, sim_->config().user, sim_->config().password), 0);
  }
  ASSERT_TRUE(session->StartRecord(1));
  const std::string recording = session->RecordFilePath(1);
  ASSERT_TRUE(sim_->WaitUntil([&] { return sim_->RunningStreams() == kChannels; }, 15s));
  const auto enough = sim_->StreamTimeSent(1) + 2s;
  ASSERT_TRUE(sim_->WaitUntil([&] { return sim_->StreamTimeSent(1) >= enough; }, 30s));

  SilentDevice silent;
  ASSERT_TRUE(silent.silent());
  CDevice* dvr = session->AsDvr();
  ASSERT_TRUE(WaitFor(
      [&] {
        for (int ch = 0; ch < kChannels; ++ch)
          if (!dvr->IsStreamLost(ch)) return false;
        return true;
      },
      30s))
      << "the streams were never told lost";
  ASSERT_TRUE(palomer::test::WaitForConnectsTo(kDeviceAddress, sim_->port(), kChannels, 30s))
      << "the reconnects never tried the device";

  DisconnectHooks hooks;
  hooks.release_windows = [&](_ChnlInfo& c) {
    c.session->StopRecord(c.channel);
    c.session->CloseChannel(c.channel);
  };
  hooks.end_session = [&](DeviceSession* ended) { connector.EndSession(ended); };
  auto start = std::chrono::steady_clock::now();
  DisconnectDevice(lists_, Entry(), hooks);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the disconnect waited for the reconnects";
  EXPECT_EQ(Entry().session, nullptr);

  start = std::chrono::steady_clock::now();
  connector.WaitForEndedSessions();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the session's end waited on the device";
  EXPECT_EQ(ThreadsNamed("vv-alarm"), 0);
  EXPECT_TRUE(ProbeRecording(recording).has_video) << recording;
  // Nothing goes on waiting on the device.
  EXPECT_TRUE(WaitFor([&] { return palomer::test::ConnectsUnderWayTo(kDeviceAddress, sim_->port()) == 0; }, 30s));
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("pl-reconnect") == 0; }, 30s));
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 30s));
}

// Closing the program ends its DVR sessions together: two devices that
// fell silent are not waited for at all.
TEST_F(SessionEndNetns, SessionsOfSilentDvrsEndWithoutWaitingOnThem) {
  palomer::test::ScopedConnectTimeout timeout("20000");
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
  // Telling each device that its subscription ends took a 20 s connect.
  EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 30s));
}

// The end of an answering DVR's session ends its alarm subscription (the
// alarm connection closes with the handle) without a new connection, and
// leaves nothing of it running.
TEST_F(SessionEndNetns, TheEndOfAnAnsweringDvrsSessionEndsTheSubscriptionWithoutANewConnection) {
  DeviceConnector connector(&host_);
  Connect(connector);
  const std::size_t requests = sim_->Requests().size();
  DisconnectHooks hooks;
  hooks.end_session = [&](DeviceSession* session) { connector.EndSession(session); };
  DisconnectDevice(lists_, Entry(), hooks);
  EXPECT_EQ(Entry().session, nullptr);
  EXPECT_TRUE(sim_->WaitUntil([&] { return sim_->alarms().Subscribers() == 0; }, 10s));
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 10s));
  connector.WaitForEndedSessions();
  EXPECT_EQ(sim_->alarms().Stops(), 0);
  EXPECT_EQ(sim_->Requests().size(), requests);
}

}  // namespace
}  // namespace palomer::devices::test
