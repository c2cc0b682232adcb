// Inside a private network namespace: host names looked up at a name server
// of the test's own (in a private mount namespace, with its own
// resolv.conf), so nothing leaves the machine, a directory
// server on the default port 8888, and a device that goes silent without
// closing its alarm connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "XJ_VorEvi.h"
#include "dvr_sim.h"
#include "call_log.h"
#include "support/name_server.h"
#include "support/netns.h"
#include "support/threads.h"

namespace {

// A host name's lookup as the library tells it, against a name server of
// the test's own: a name the server says does not exist, and text that
// cannot be a name, is no such host name; a server that never answers is
// told apart from that, by the address check and a device's open alike;
// a name the server knows is its address.
TEST(VoreviNetns, ANameServerThatNeverAnswersIsToldApartFromANameThatDoesNotExist) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  using Mode = palomer::test::FakeNameServer::Mode;
  palomer::test::ScopedResolvConf resolv_conf("timeout:1 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  struct Case {
    const char* name;
    Mode mode;
    int status;
  };
  const Case cases[] = {
      {"dvr.invalid", Mode::kNoSuchName, QZ_DVR_NET_E_RESOLVE},
      // Not dotted addresses, so looked up as names; no server is asked.
      {"1.2.3.4.5", Mode::kSilent, QZ_DVR_NET_E_RESOLVE},
      {"1.2.3.256", Mode::kSilent, QZ_DVR_NET_E_RESOLVE},
      {"dvr.example", Mode::kSilent, QZ_DVR_NET_E_NAME_SERVER},
      {"dvr.example", Mode::kAddress, QZ_DVR_NET_OK},
  };
  in_addr known{};
  ASSERT_EQ(inet_pton(AF_INET, "10.99.0.2", &known), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(static_cast<int>(c.mode));
    palomer::test::FakeNameServer server(c.mode, known);
    ASSERT_TRUE(server.Start(&why)) << why;
    char out[16] = "";
    EXPECT_EQ(QZ_DVR_NET_GetHostByName(c.name, out), c.status);
    if (c.status == QZ_DVR_NET_OK) {
      EXPECT_STREQ(out, "10.99.0.2");
      continue;
    }
    int error = 0;
    EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex(c.name, 5000, 8000, "admin", "admin", nullptr, nullptr, &error, nullptr, 0),
              nullptr);
    EXPECT_EQ(error, c.status);
  }
}

TEST(VoreviNetns, DirectoryServerOnTheDefaultPort) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  dvrsim::DvrSimConfig config;
  config.directory = true;
  config.directory_port = 8888;
  dvrsim::DvrSim sim(config);
  ASSERT_TRUE(sim.Start());
  dvrsim::DirectoryEntry entry;
  entry.ip = {10, 99, 0, 2};
  entry.media_port = 5000;
  entry.command_port = 8000;
  sim.AddDirectoryEntry("NVR-42", entry);
  // A name that does not resolve is skipped; a server without a port uses 8888.
  ::setenv("XJ_VOREVI_DIRECTORY_SERVERS", "dir.invalid,localhost", 1);
  QZ_DVR_NET_DVR_ADDR_S reply{};
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("NVR-42", &reply), 1);
  EXPECT_EQ(reply.ip[3], 2);
  ::unsetenv("XJ_VOREVI_DIRECTORY_SERVERS");
}

// Packets to the second address of the namespace are dropped while it
// lives (its local route is gone: they leave by the veth pair and nobody
// takes them), so a device there is silent and closes nothing.
class SilentAddress {
 public:
  SilentAddress() { cut_ = std::system("ip route del local 10.99.0.2 table local") == 0; }
  ~SilentAddress() { Restore(); }
  bool cut() const { return cut_; }
  void Restore() {
    if (cut_) cut_ = std::system("ip route add local 10.99.0.2 dev v1 table local") != 0;
  }

 private:
  bool cut_ = false;
};

// A device that goes silent without closing the alarm connection (its power
// cut): the connection's keep-alive probes go unanswered and the alarm
// thread ends, as when the device closes it, so the next subscription,
// once the device is reachable again, brings its alarms.
TEST(VoreviNetns, AlarmConnectionOfADeviceGoneSilentEndsAndANewSubscriptionWorks) {
  using namespace std::chrono_literals;
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (!std::getenv("PALOMER_NETNS_VETH")) GTEST_SKIP() << "no veth pair in this namespace";
  dvrsim::DvrSimConfig config;
  config.address = "10.99.0.2";
  dvrsim::DvrSim sim(config);
  ASSERT_TRUE(sim.Start());
  int error = 0;
  QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("10.99.0.2", sim.port(), sim.rpc_port(), config.user.c_str(),
                                                  config.password.c_str(), nullptr, nullptr, &error, nullptr, 0);
  ASSERT_NE(h, nullptr) << error;
  vorevi::test::AlarmRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, vorevi::test::AlarmRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  ASSERT_EQ(palomer::test::ThreadsNamed("vv-alarm"), 1);

  {
    SilentAddress silent;
    ASSERT_TRUE(silent.cut());
    // Quiet for 5 s, then three probes 2 s apart without an answer.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (palomer::test::ThreadsNamed("vv-alarm") != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    EXPECT_EQ(palomer::test::ThreadsNamed("vv-alarm"), 0);
    // While the device is silent a new subscription cannot be made (its
    // connect waits 1 s here).
    ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "1000", 1);
    EXPECT_NE(QZ_DVR_NET_AlarmReport(h, vorevi::test::AlarmRecorder::Callback, &recorder), 0);
    ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS");
  }

  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, vorevi::test::AlarmRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.alarms().Starts() == 2; }, 5s));
  const auto record = dvrsim::MakeAlarmRecord(0x0004, 0);
  sim.alarms().Push(dvrsim::AlarmMessage(record, false));
  ASSERT_TRUE(recorder.WaitFor(1, 5s));
  EXPECT_EQ(recorder.calls()[0].record, std::vector<std::uint8_t>(record.begin(), record.end()));
  EXPECT_EQ(QZ_DVR_NET_CloseAlarmReport(h), 0);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
}

}  // namespace
