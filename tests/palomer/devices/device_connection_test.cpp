// Device connection against the simulators: the DVR that accepts only the
// scrambled password, the refused password, the failure notice, cameras
// with too many channels, and the disconnect that leaves nothing running.
#include "devices/device_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base_services/le_bytes.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "mkstream_source.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

// Connects entries to simulated devices through a DeviceConnector and checks the session left in
// the entry, the notices the host received and what the simulator still has running. A DVR test
// gets its simulator from StartDvr, describes it here as an entry, and hands that entry to
// ConnectDeviceEntry, which sets the entry's session on success and leaves it null on failure. The
// tests cast that session to CDevice to drive channels and recording. The session outlives the
// connect call, so a test ends it itself, by deleting it or through DisconnectDevice.
_devInfo DvrEntry(const dvrsim::DvrSim& sim, const std::string& password) {
  _devInfo d;
  d.kind = kDeviceKindDvr;
  d.id = 7;
  le::SetText(d.address, "127.0.0.1");
  le::SetText(d.display, "Gate(127.0.0.1)");
  d.media_port = sim.port();
  d.command_port = sim.rpc_port();
  d.user = "admin";
  d.password = password;
  return d;
}

// EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form needs a function that returns void.
// A failed start is recorded as a failure and the simulator is still returned.
std::unique_ptr<dvrsim::DvrSim> StartDvr(bool scrambled_only, const ConnectionSettings& settings) {
  dvrsim::DvrSimConfig c;
  c.password = "s3cret-longer";  // longer than the stored field: kept whole
  c.password_scrambled_only = scrambled_only;
  // Key and offset must be those the connector scrambles with, otherwise a simulator that takes
  // only the scrambled form would refuse the right password.
  c.scramble_key = settings.scrambler.key;
  c.scramble_offset = settings.scrambler.offset;
  // Opened channels need media to deliver, and the recording checked in the disconnect test gets
  // its video from here.
  c.live_source = dvrsim::MkstreamSourceFactory(
      dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k")));
  auto sim = std::make_unique<dvrsim::DvrSim>(c);
  EXPECT_TRUE(sim->Start());
  return sim;
}

TEST(DeviceConnection, DvrAcceptingOnlyTheScrambledPasswordConnectsThroughTheRetry) {
  FakeSessionHost host;
  const ConnectionSettings settings;
  auto sim = StartDvr(true, settings);
  DeviceConnector connector(&host, settings);
  // The entry carries the typed password, which this simulator refuses, so a connection can only
  // come from a further attempt with the scrambled one.
  _devInfo entry = DvrEntry(*sim, "s3cret-longer");
  ASSERT_TRUE(ConnectDeviceEntry(connector, &entry));
  auto* session = static_cast<CDevice*>(entry.session);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->IsPasswordScrambled());
  // A first refusal that the retry makes good must not reach the user as a failure.
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(connector.GetLastCommandPort(), sim->rpc_port());
  EXPECT_EQ(connector.GetLastDeviceType(), 0x02079602u);
  // Streams start with the password the device took, though the window
  // passes the typed one.
  EXPECT_EQ(session->OpenChannel(nullptr, 0, 0, entry.user, entry.password), 0);
  // The simulator's own count shows that the stream was accepted. It is polled for up to five
  // seconds instead of being read once.
  EXPECT_TRUE(sim->WaitUntil([&] { return sim->RunningStreams() == 1; }, 5s));
  session->CloseChannel(0);
  delete session;
}

TEST(DeviceConnection, DvrAcceptingTheTypedPasswordIsNotMarkedScrambled) {
  FakeSessionHost host;
  auto sim = StartDvr(false, ConnectionSettings());
  DeviceConnector connector(&host);
  _devInfo entry = DvrEntry(*sim, "s3cret-longer");
  ASSERT_TRUE(ConnectDeviceEntry(connector, &entry));
  auto* session = static_cast<CDevice*>(entry.session);
  EXPECT_FALSE(session->IsPasswordScrambled());
  EXPECT_EQ(session->GetUserName(), "admin");
  // A connected entry is left as it is.
  EXPECT_TRUE(ConnectDeviceEntry(connector, &entry));
  // The same pointer shows that the second call built no new session over the first, which nobody
  // would then own.
  EXPECT_EQ(entry.session, session);
  delete session;
}

TEST(DeviceConnection, RefusedPasswordIsRefusedWithoutContactingTheDevice) {
  FakeSessionHost host;
  const ConnectionSettings settings;
  auto sim = StartDvr(false, settings);
  DeviceConnector connector(&host, settings);
  // The refused password itself, and a text whose unscrambled form is it.
  const std::string disguised = connector.ScramblePassword(settings.refused_password);
  for (const std::string& password : {settings.refused_password, disguised}) {
    // The scrambled form must be caught too, since the connector can itself turn a password into
    // its scrambled form.
    EXPECT_EQ(connector.OpenDvrDevice("127.0.0.1", sim->port(), "admin", password.c_str(), sim->rpc_port()), nullptr);
  }
  // A null result could also come from an ordinary failed login. The empty request log is what
  // proves that the refusal came before any traffic.
  EXPECT_TRUE(sim->Requests().empty());
  // A null address or a null password is turned down the same way, with a null result and no
  // request.
  EXPECT_EQ(connector.OpenDvrDevice(nullptr, sim->port(), "admin", "x", sim->rpc_port()), nullptr);
  EXPECT_EQ(connector.OpenDvrDevice("127.0.0.1", sim->port(), "admin", nullptr, sim->rpc_port()), nullptr);
  EXPECT_TRUE(sim->Requests().empty());
}

TEST(DeviceConnection, FailedConnectionWritesTheNoticeLineWithWhatFailed) {
  auto sim = StartDvr(false, ConnectionSettings());
  struct Case {
    const char* what;
    const char* address;
    int media_port;
    const char* password;
    const char* key;
  };
  // 0.0.0.0 is refused before anything is sent; nothing listens on port 1.
  const Case cases[] = {
      {"wrong password", "127.0.0.1", sim->port(), "wrong", "IDS_CONNECT_WRONG_LOGIN"},
      {"port refuses", "127.0.0.1", 1, "s3cret-longer", "IDS_CONNECT_REFUSED"},
      {"not an address", "0.0.0.0", sim->port(), "s3cret-longer", "IDS_CONNECT_NO_HOST"},
  };
  for (const Case& c : cases) {
    // A fresh host for each case, so that the count of exactly one notice belongs to this case
    // alone.
    FakeSessionHost host;
    DeviceConnector connector(&host);
    _devInfo entry = DvrEntry(*sim, c.password);
    le::SetText(entry.address, c.address);
    entry.media_port = static_cast<std::uint16_t>(c.media_port);
    EXPECT_FALSE(ConnectDeviceEntry(connector, &entry)) << c.what;
    EXPECT_EQ(entry.session, nullptr) << c.what;
    ASSERT_EQ(host.notices.size(), 1u) << c.what;
    // The # places cover the time stamp, which differs on each run. The fake host's texts appear
    // as their key followed by " text", so the line shows which text was looked up.
    EXPECT_TRUE(FitsPattern(host.notices[0],
                            std::string("####-##-## ##:##:## IDS_DEVICE textGate(127.0.0.1) ") + c.key + " text"))
        << c.what << ": " << host.notices[0];
  }
  // std::tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024. The
  // one-digit values check the zero padding.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  // The label brings its own trailing space; a space is added only between the name and the
  // reason.
  EXPECT_EQ(DeviceNotice(t, "Device ", "Gate(1.2.3.4)", "failed"), "2024-02-03 04:05:06 Device Gate(1.2.3.4) failed");
}

// kind and session_channels are compared only when connects is true, so the refused rows leave
// them at 0.
struct CameraCase {
  int channels;
  bool nvr;
  bool connects;
  std::uint32_t kind;
  int session_channels;
};

class CameraLogin : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraLogin, ChannelCountAndKind) {
  const CameraCase c = GetParam();
  ipcsim::Options o;
  o.channels = c.channels;
  o.nvr = c.nvr;
  ipcsim::IpcSim sim(o);
  ASSERT_TRUE(sim.Start());
  FakeSessionHost host;
  DeviceConnector connector(&host);
  // The caller owns the returned session. Declared after the simulator, it is destroyed first,
  // while there is still a device to end the login with.
  std::unique_ptr<CDeviceIpcam> session(connector.LoginCamera("127.0.0.1", sim.port(), "admin", "admin"));
  ASSERT_EQ(session != nullptr, c.connects) << c.channels;
  if (!session) return;
  EXPECT_EQ(session->GetKindCode(), c.kind);
  EXPECT_EQ(session->GetChannelCount(), c.session_channels);
  // The administrator holds every right.
  EXPECT_EQ(session->GetRights(), 0x1F0u);
  // The session ends the login with it.
}

// The rows sit at the limits. Four channels without the nvr flag still give the NVR kind, 16 is
// accepted and 17 refused, and 0 connects as a camera without channels while -1 is refused.
INSTANTIATE_TEST_SUITE_P(Counts, CameraLogin,
                         ::testing::Values(CameraCase{1, false, true, CDeviceIpcam::kKindCamera, 1},
                                           CameraCase{4, false, true, CDeviceIpcam::kKindNvr, 4},
                                           CameraCase{16, true, true, CDeviceIpcam::kKindNvr, 16},
                                           CameraCase{0, false, true, CDeviceIpcam::kKindCamera, 0},
                                           CameraCase{17, true, false, 0, 0},
                                           CameraCase{-1, false, false, 0, 0}));

TEST(DeviceConnection, CameraLoginRefusedForBadCredentialsWritesTheNotice) {
  ipcsim::IpcSim sim;
  ASSERT_TRUE(sim.Start());
  FakeSessionHost host;
  DeviceConnector connector(&host);
  _devInfo entry;
  entry.kind = kDeviceKindCamera;
  le::SetText(entry.address, "127.0.0.1");
  le::SetText(entry.display, "Cam(127.0.0.1)");
  entry.command_port = sim.port();
  entry.user = "admin";
  entry.password = "nope";
  EXPECT_FALSE(ConnectDeviceEntry(connector, &entry));
  EXPECT_EQ(host.notices.size(), 1u);
  // A failed attempt leaves the entry usable, so correcting the password is enough to connect it.
  entry.password = "admin";
  EXPECT_TRUE(ConnectDeviceEntry(connector, &entry));
  DeviceLists lists;
  // Empty lists and unset hooks must be accepted; the entry's session is still ended and cleared.
  DisconnectDevice(lists, entry, {});
  EXPECT_EQ(entry.session, nullptr);
}

TEST(DeviceConnection, DisconnectReleasesTheWindowsAndEndsEveryStream) {
  FakeSessionHost host(palomer::test::ScratchDir("disconnect_dvr") + "/");
  auto sim = StartDvr(false, ConnectionSettings());
  DeviceConnector connector(&host);
  DeviceLists lists;
  lists.devices.push_back(std::make_unique<_devInfo>(DvrEntry(*sim, "s3cret-longer")));
  _devInfo& entry = *lists.devices.back();
  for (int ch = 0; ch < 2; ++ch) {
    auto c = std::make_unique<_ChnlInfo>();
    // The ids 100 and 101 differ from the channel numbers 0 and 1, so a mix-up of the two would
    // show in the released list.
    c->id = 100 + ch;
    c->device_id = entry.id;
    c->channel = static_cast<std::uint8_t>(ch);
    lists.channels.push_back(std::move(c));
  }
  ASSERT_TRUE(ConnectDeviceEntry(connector, &entry));
  auto* session = static_cast<CDevice*>(entry.session);
  for (auto& c : lists.channels) {
    c->session = session;
    c->live_session = session;
    ASSERT_EQ(session->OpenChannel(nullptr, c->channel, 0, entry.user, entry.password), 0);
  }
  // Only channel 1 records, so the release hook below meets both a channel that is recording and
  // one that is not.
  ASSERT_TRUE(session->StartRecord(1));
  // The path is fetched now because the session can't be asked after the disconnect.
  const std::string path = session->RecordFilePath(1);
  ASSERT_TRUE(sim->WaitUntil([&] { return sim->RunningStreams() == 2; }, 5s));
  // Gives the recording time to receive video before it is stopped.
  std::this_thread::sleep_for(2s);

  std::vector<int> released;
  bool refreshed = false;
  bool reloaded = false;
  DisconnectHooks hooks;
  // The hook calls into the session, so it has to run before the session is destroyed and the
  // channel links are cleared.
  hooks.release_windows = [&](_ChnlInfo& c) {
    // What the live-view window does: stop the manual recording, close the channel.
    auto* s = static_cast<CDevice*>(c.live_session);
    if (!s) return;
    if (s->IsRecording(c.channel)) s->StopRecord(c.channel);
    s->CloseChannel(c.channel);
    released.push_back(c.id);
  };
  hooks.refresh_device_node = [&](_devInfo& d) { refreshed = d.id == entry.id; };
  hooks.reload_tree = [&] { reloaded = true; };
  DisconnectDevice(lists, entry, hooks);

  EXPECT_EQ(released, (std::vector<int>{100, 101}));
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(reloaded);
  EXPECT_EQ(entry.session, nullptr);
  for (auto& c : lists.channels) {
    EXPECT_EQ(c->session, nullptr);
    EXPECT_EQ(c->live_session, nullptr);
  }
  EXPECT_TRUE(sim->WaitUntil([&] { return sim->RunningStreams() == 0; }, 5s));
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
  // The stopped recording must be a readable file with video in it, not one cut off by the
  // disconnect.
  EXPECT_TRUE(ProbeRecording(path).has_video);

  // A device that was never connected only has its links cleared.
  released.clear();
  reloaded = false;
  // The session is already null from the first call. The tree is reloaded all the same.
  DisconnectDevice(lists, entry, hooks);
  EXPECT_TRUE(released.empty());
  EXPECT_TRUE(reloaded);
}

}  // namespace
}  // namespace palomer::devices::test
