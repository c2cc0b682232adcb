// Why a device could not be connected, against the simulators, as the
// operator reads it: a DVR that refuses the password is refused at once,
// with nothing asked of its command port, and so is a camera, with nothing
// asked after its login; a device that takes the
// connection and never answers is said to, with the time it was waited
// for; a camera of more channels than a session serves is named with its
// count, also where the electronic map connects it; a host name whose name
// server never answers is said to, and does not hold the connect workers'
// stop, and one that cannot be looked up for want of descriptors tells the
// open-file limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XJ_VorEvi.h"
#include "base_services/lang_texts.h"
#include "devices/connect_failure.h"
#include "devices/connect_workers.h"
#include "devices/device_connection.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "session_test_util.h"
#include "support/descriptors_taken.h"
#include "support/fixtures.h"
#include "support/name_server.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The texts are read once, at the first lookup (no file can be opened
// while the descriptors are taken).
std::string English(const char* key) {
  static const LangTexts texts(PALOMER_LANG_DIR, kLangEnglish);
  return texts.Get(key);
}

// The session host with the program's English texts.
class EnglishHost : public FakeSessionHost {
 public:
  std::string GetLangText(const char* key) const override { return English(key); }
};

// The text of a failure in English.
std::string Reason(const ConnectOutcome& outcome) { return ConnectFailureText(outcome, English); }

// Short waits for a device's first reply byte, both libraries (the built-in
// ones are 5 s for a DVR and 8 s for a camera), for as long as it lives.
class ShortReplyWaits {
 public:
  static constexpr int kMs = 1200;
  ShortReplyWaits() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    const std::string dir = palomer::test::ScratchDir("connect_failure_waits");
    std::filesystem::create_directories(dir + "/palomer");
    std::ofstream(dir + "/palomer/jwnet.ini") << "[JWNet]\nCommandReplyWaitMs=" << kMs << "\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS", std::to_string(kMs).c_str(), 1);
  }
  ~ShortReplyWaits() {
    ::unsetenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS");
    if (old_config_)
      ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> old_config_;
};

SessionTarget Target(DeviceKind kind, std::uint16_t media_port, std::uint16_t command_port,
                     const std::string& password) {
  SessionTarget t;
  t.kind = kind;
  t.name = "Gate";
  t.display = "Gate(127.0.0.1)";
  t.address = "127.0.0.1";
  t.media_port = media_port;
  t.command_port = command_port;
  t.user = "admin";
  t.password = password;
  return t;
}

// One connection as the device manager makes it (a new device, kind not
// known yet) or as the device tree makes it (a device of known kind), with
// the session there exactly when `expected` is none and the reason checked.
struct Attempt {
  std::unique_ptr<DeviceSession> session;
  ConnectOutcome outcome{ConnectFailure::kOther};
  Clock::duration took{};
};
Attempt Connect(DeviceConnector& connector, const SessionTarget& target, bool new_device, ConnectFailure expected) {
  Attempt a;
  const Clock::time_point start = Clock::now();
  if (new_device) {
    const NewDeviceSession opened = connector.OpenNewDevice(target);
    a.session.reset(opened.session);
    a.outcome = opened.failure;
  } else {
    a.session.reset(connector.OpenSession(target, &a.outcome));
  }
  a.took = Clock::now() - start;
  EXPECT_EQ(a.session != nullptr, expected == ConnectFailure::kNone);
  EXPECT_EQ(a.outcome.failure, expected);
  return a;
}

std::vector<std::uint32_t> CommandsSince(const dvrsim::DvrSim& sim, std::size_t from) {
  std::vector<std::uint32_t> out;
  const auto requests = sim.Requests();
  for (std::size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].command);
  return out;
}

TEST(ConnectFailure, DvrRefusingThePasswordIsRefusedAtOnceWithNothingAskedOfItsCommandPort) {
  dvrsim::DvrSimConfig config;
  config.password = "right1";
  dvrsim::DvrSim sim(config);
  ASSERT_TRUE(sim.Start());
  EnglishHost host;
  DeviceConnector connector(&host);
  struct Case {
    const char* what;
    bool new_device;  // kind not known yet: the device manager's add
    const char* password;
    ConnectFailure failure;
    // What the device was asked: type and login, typed then scrambled.
    std::vector<std::uint32_t> commands;
  };
  const Case cases[] = {
      {"new device, right password", true, "right1", ConnectFailure::kNone, {10, 25}},
      {"new device, wrong password", true, "wrong1", ConnectFailure::kWrongLogin, {10, 25, 10, 25}},
      {"known DVR, right password", false, "right1", ConnectFailure::kNone, {10, 25}},
      {"known DVR, wrong password", false, "wrong1", ConnectFailure::kWrongLogin, {10, 25, 10, 25}},
  };
  std::optional<Clock::duration> right_took;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionTarget target = Target(DeviceKind::kDvr, sim.port(), sim.rpc_port(), c.password);
    const std::size_t before = sim.Requests().size();
    const Attempt attempt = Connect(connector, target, c.new_device, c.failure);
    const ConnectOutcome& outcome = attempt.outcome;
    const Clock::duration took = attempt.took;
    EXPECT_EQ(CommandsSince(sim, before), c.commands);
    // Nothing went to the command port: no camera login waits there.
    EXPECT_EQ(sim.RpcConnections(), 0u);
    if (c.failure == ConnectFailure::kNone) {
      right_took = took;
    } else {
      ASSERT_TRUE(right_took);
      EXPECT_LT(took, *right_took + 2s);
      EXPECT_EQ(Reason(outcome), "could not be connected: wrong user name or password.");
    }
  }
}

// A camera refuses a wrong password in its answer to the login's first
// request: the refusal is said as a DVR's is, as fast as a right password is
// taken, and the camera is asked nothing more (a right password goes on to
// the device information).
TEST(ConnectFailure, CameraRefusingThePasswordIsRefusedAtOnceWithNothingMoreAsked) {
  const ShortReplyWaits waits;  // a camera does not answer a DVR's type question
  ipcsim::Options options;
  options.admin_password = "right1";
  ipcsim::IpcSim camera(options);
  ASSERT_TRUE(camera.Start());
  struct Case {
    const char* what;
    bool new_device;
    const char* password;
    ConnectFailure failure;
  };
  const Case cases[] = {
      {"known camera, right password", false, "right1", ConnectFailure::kNone},
      {"known camera, wrong password", false, "wrong1", ConnectFailure::kWrongLogin},
      {"new device, right password", true, "right1", ConnectFailure::kNone},
      {"new device, wrong password", true, "wrong1", ConnectFailure::kWrongLogin},
  };
  std::optional<Clock::duration> right_took;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnglishHost host;
    DeviceConnector connector(&host);
    const SessionTarget target = Target(DeviceKind::kCamera, camera.port(), camera.port(), c.password);
    const std::size_t before = camera.Commands().size();
    const Attempt attempt = Connect(connector, target, c.new_device, c.failure);
    const ConnectOutcome& outcome = attempt.outcome;
    const Clock::duration took = attempt.took;
    std::vector<std::uint32_t> codes;
    const auto commands = camera.Commands();
    for (std::size_t i = before; i < commands.size(); ++i) codes.push_back(commands[i].request.code);
    // The login asks for the user record first; only a right password goes
    // on to the device information.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], 0x1000001Eu);
    if (c.failure == ConnectFailure::kNone) {
      EXPECT_GE(codes.size(), 2u);
      EXPECT_EQ(codes[1], 0x10000001u);
      right_took = took;
      continue;
    }
    EXPECT_EQ(codes.size(), 1u);
    ASSERT_TRUE(right_took);
    EXPECT_LT(took, *right_took + 2s);
    const std::string reason = "could not be connected: wrong user name or password.";
    EXPECT_EQ(Reason(outcome), reason);
    connector.NoticeConnectFailure(target, outcome);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_TRUE(FitsPattern(host.notices[0], "####-##-## ##:##:## Device Gate(127.0.0.1) " + reason))
        << host.notices[0];
  }
}

TEST(ConnectFailure, DeviceThatNeverAnswersIsSaidToWithTheTimeItWasWaitedFor) {
  const ShortReplyWaits waits;
  // A DVR that takes both connections and answers neither: its device port
  // is silent, and its text port never answers a camera's command.
  dvrsim::DvrSim dvr;
  ASSERT_TRUE(dvr.Start());
  dvr.ScriptReply(10, dvrsim::Silent(), 0);
  ipcsim::IpcSim camera;
  ASSERT_TRUE(camera.Start());
  ipcsim::Script silent;
  silent.stall_after = 0;
  camera.SetScript(0x1000001E, silent);

  struct Case {
    const char* what;
    SessionTarget target;
    bool new_device;
    int waits;  // how many reply waits run out
  };
  const Case cases[] = {
      {"known DVR", Target(DeviceKind::kDvr, dvr.port(), dvr.rpc_port(), "admin"), false, 1},
      {"known camera", Target(DeviceKind::kCamera, camera.port(), camera.port(), "admin"), false, 1},
      {"new device: as a DVR, then as a camera", Target(DeviceKind::kDvr, dvr.port(), dvr.rpc_port(), "admin"),
       true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnglishHost host;
    DeviceConnector connector(&host);
    const Clock::time_point start = Clock::now();
    ConnectOutcome outcome;
    if (c.new_device) {
      const NewDeviceSession opened = connector.OpenNewDevice(c.target);
      EXPECT_EQ(opened.session, nullptr);
      outcome = opened.failure;
    } else {
      EXPECT_EQ(connector.OpenSession(c.target, &outcome), nullptr);
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, c.waits * ShortReplyWaits::kMs / 1000.0 - 0.05);
    EXPECT_EQ(outcome.failure, ConnectFailure::kNoAnswer);
    EXPECT_GE(outcome.waited_seconds, 1);
    EXPECT_LE(std::abs(outcome.waited_seconds - static_cast<int>(std::lround(took))), 1);
    const std::string reason = "could not be connected: it took the connection but did not answer in time (waited " +
                               std::to_string(outcome.waited_seconds) + " s).";
    EXPECT_EQ(Reason(outcome), reason);
    connector.NoticeConnectFailure(c.target, outcome);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_TRUE(FitsPattern(host.notices[0], "####-##-## ##:##:## Device Gate(127.0.0.1) " + reason))
        << host.notices[0];
  }
  // The camera was asked for its user record, and nothing after the silence.
  for (const auto& command : camera.Commands()) EXPECT_EQ(command.request.code, 0x1000001Eu);
}

TEST(ConnectFailure, CameraOfMoreChannelsThanASessionServesIsNamedWithItsCount) {
  const ShortReplyWaits waits;  // a camera does not answer a DVR's type question
  ipcsim::Options options;
  options.nvr = true;
  options.channels = 17;
  ipcsim::IpcSim camera(options);
  ASSERT_TRUE(camera.Start());
  const SessionTarget target = Target(DeviceKind::kCamera, camera.port(), camera.port(), "admin");
  const std::string reason =
      "could not be connected: it reports 17 channels, and a camera or NVR may have at most 16.";
  enum class Path { kDeviceTree, kMapMark, kNewDevice };
  for (const Path path : {Path::kDeviceTree, Path::kMapMark, Path::kNewDevice}) {
    SCOPED_TRACE(static_cast<int>(path));
    EnglishHost host;
    DeviceConnector connector(&host);
    ConnectOutcome outcome;
    switch (path) {
      case Path::kDeviceTree:
        EXPECT_EQ(connector.OpenSession(target, &outcome), nullptr);
        connector.NoticeConnectFailure(target, outcome);
        ASSERT_EQ(host.notices.size(), 1u);
        EXPECT_TRUE(FitsPattern(host.notices[0], "####-##-## ##:##:## Device Gate(127.0.0.1) " + reason))
            << host.notices[0];
        break;
      case Path::kMapMark:
        EXPECT_EQ(connector.OpenMapSession(target, &outcome), nullptr);
        EXPECT_TRUE(
            FitsPattern(connector.ConnectFailedNotice(target, outcome), "####-##-## ##:##:## Device Gate(127.0.0.1) " + reason));
        break;
      case Path::kNewDevice: {
        const NewDeviceSession opened = connector.OpenNewDevice(target);
        EXPECT_EQ(opened.session, nullptr);
        outcome = opened.failure;
        break;
      }
    }
    EXPECT_EQ(outcome.failure, ConnectFailure::kTooManyChannels);
    EXPECT_EQ(outcome.channels, 17);
    EXPECT_EQ(Reason(outcome), reason);
  }
}

// A device addressed by a host name, against a name server of the test's
// own: a server that never answers is told as such, apart from a name it
// says does not exist, by the device tree's connect and the device
// manager's alike, and as the DVR library's status tells it; a name it
// knows connects, the session keeping the name, except while every
// descriptor the process may open is taken: the name cannot be looked up
// then, which is told as the open-file limit, never as a name server that
// did not answer.
TEST(ConnectFailure, ANameServerThatNeverAnswersIsToldApartFromANameThatDoesNotExist) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  using Mode = palomer::test::FakeNameServer::Mode;
  palomer::test::ScopedResolvConf resolv_conf("timeout:1 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  dvrsim::DvrSim sim;
  ASSERT_TRUE(sim.Start());
  in_addr loopback{};
  ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &loopback), 1);
  const std::string no_answer = "could not be connected: the name server did not answer.";
  const std::string no_host = "could not be connected: no such address or host name.";
  // The system's words with the limit in force fill the "%s".
  const std::string no_descriptors = "could not be connected: this computer could open no further connection (%s).";
  struct Case {
    const char* what;
    Mode mode;
    DeviceKind kind;
    bool new_device;
    bool descriptors_taken;
    ConnectFailure failure;
    const std::string& reason;
  };
  const Case cases[] = {
      {"known DVR, silent server", Mode::kSilent, DeviceKind::kDvr, false, false, ConnectFailure::kNoNameServer,
       no_answer},
      {"known camera, silent server", Mode::kSilent, DeviceKind::kCamera, false, false, ConnectFailure::kNoNameServer,
       no_answer},
      {"new device, silent server", Mode::kSilent, DeviceKind::kDvr, true, false, ConnectFailure::kNoNameServer,
       no_answer},
      {"known DVR, no such name", Mode::kNoSuchName, DeviceKind::kDvr, false, false, ConnectFailure::kNoSuchHost,
       no_host},
      {"new device, no such name", Mode::kNoSuchName, DeviceKind::kDvr, true, false, ConnectFailure::kNoSuchHost,
       no_host},
      {"known DVR, known name, every descriptor taken", Mode::kAddress, DeviceKind::kDvr, false, true,
       ConnectFailure::kNoDescriptors, no_descriptors},
      {"new device, known name, every descriptor taken", Mode::kAddress, DeviceKind::kDvr, true, true,
       ConnectFailure::kNoDescriptors, no_descriptors},
      {"known DVR, known name", Mode::kAddress, DeviceKind::kDvr, false, false, ConnectFailure::kNone, no_host},
      {"new device, known name", Mode::kAddress, DeviceKind::kDvr, true, false, ConnectFailure::kNone, no_host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    palomer::test::FakeNameServer name_server(c.mode, loopback);
    ASSERT_TRUE(name_server.Start(&why)) << why;
    EnglishHost host;
    DeviceConnector connector(&host);
    SessionTarget target = Target(c.kind, sim.port(), sim.rpc_port(), "admin");
    target.address = "dvr-yard.example";
    std::string told, reason = c.reason;
    std::optional<Attempt> attempt;
    {
      std::optional<palomer::test::DescriptorsTaken> taken;
      if (c.descriptors_taken) {
        English("IDS_DEVICE");  // the texts read before
        ASSERT_TRUE(taken.emplace().taken());
        reason.replace(reason.find("%s"), 2, taken->Reason());
      }
      attempt.emplace(Connect(connector, target, c.new_device, c.failure));
      // The limit's words are those in force while the descriptors are taken.
      told = Reason(attempt->outcome);
    }
    if (c.failure == ConnectFailure::kNone) {
      ASSERT_TRUE(attempt->session);
      EXPECT_EQ(attempt->session->Identity().address, "dvr-yard.example");
      continue;
    }
    EXPECT_EQ(told, reason);
    if (c.kind != DeviceKind::kDvr || c.new_device || c.descriptors_taken) continue;
    // The library's own lookup, through its status.
    int error = 0;
    EXPECT_EQ(QZ_DVR_NET_Open_Device_Ex(target.address.c_str(), sim.port(), sim.rpc_port(), "admin", "admin", nullptr,
                                        nullptr, &error, nullptr, 0),
              nullptr);
    EXPECT_EQ(Reason({DvrOpenFailure(error)}), reason);
  }
}

// The connect workers stop (the program closes, or the device manager
// goes) while a connect waits for a name server that never answers (for
// 30 s here): the stop returns at once, the lookup left to end by itself,
// and the connect ends without a session.
TEST(ConnectFailure, StopOfTheConnectWorkersLeavesTheLookupOfANameTheNameServerNeverAnswers) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  palomer::test::ScopedResolvConf resolv_conf("timeout:30 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  palomer::test::FakeNameServer name_server(palomer::test::FakeNameServer::Mode::kSilent);
  ASSERT_TRUE(name_server.Start(&why)) << why;
  EnglishHost host;
  DeviceConnector connector(&host);
  SessionTarget target = Target(DeviceKind::kDvr, 9000, 8000, "admin");
  target.address = "dvr-yard.example";
  for (const bool new_device : {false, true}) {
    SCOPED_TRACE(new_device ? "the device manager's connect" : "the device tree's connect");
    DeviceSession* session = nullptr;
    ConnectOutcome outcome{ConnectFailure::kNone};
    auto workers = std::make_unique<ConnectWorkers>();
    const int queries = name_server.Queries();
    ASSERT_TRUE(workers->Start(1, [&] {
      if (new_device) {
        const NewDeviceSession opened = connector.OpenNewDevice(target);
        session = opened.session;
        outcome = opened.failure;
      } else {
        session = connector.OpenSession(target, &outcome);
      }
    }));
    ASSERT_TRUE(name_server.WaitForQueries(queries + 1, 20s));
    const Clock::time_point stop = Clock::now();
    workers.reset();
    EXPECT_LT(Clock::now() - stop, 5s);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(outcome.failure, ConnectFailure::kOther);
  }
}

}  // namespace
}  // namespace palomer::devices::test
