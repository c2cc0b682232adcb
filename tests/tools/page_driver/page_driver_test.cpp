// The page driver against the dvrsim program: an edit and Save on a page
// reach the simulator as the page's set call and the flash store, a
// password typed into a page and the login password never appear in what
// the driver prints, and an action on a control the page lacks fails the run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/lang_texts.h"
#include "driver_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr int kEmailTab = 7;
constexpr const char* kServerEdit = "336";
constexpr const char* kPasswordEdit = "306";
constexpr const char* kSaveButton = "226";

std::string English(const char* key) { return palomer::LangTexts(PALOMER_LANG_DIR, palomer::kLangEnglish).Get(key); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(PageDriver, EditAndSaveReachTheSimulatorWithoutShowingPasswords) {
  const std::string dir = ScratchDir("page_driver_edit_save");
  const std::string log = dir + "/rpc.log";
  const std::string login_password = "Login-Secret-7";
  const std::string typed_password = "Typed-Secret-9";
  DvrsimProgram sim;
  ASSERT_TRUE(sim.Start({"--channels", "4", "--login-result", "10", "--user", "admin", "--password", login_password,
                         "--rpc-log", log}));
  const std::string password_file = WriteFile(dir, "password", login_password);

  const DriverRun run = RunDriver({"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password-file",
                                   password_file, "--data", dir, "--tab", std::to_string(kEmailTab), "--text",
                                   std::string(kServerEdit) + "=mail.test.net", "--text",
                                   std::string(kPasswordEdit) + "=" + typed_password, "--click", kSaveButton});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.With("page: dvr 7 "), std::vector<std::string>{
                                          "page: dvr 7 \"E-mail\" palomer::config::CDlgEmailAlarmSetting loaded enabled"});
  EXPECT_EQ(run.With("action: "), (std::vector<std::string>{"action: text 336 \"mail.test.net\"",
                                                            "action: text 306 <password>", "action: click 226"}));
  EXPECT_EQ(run.With("message: "), std::vector<std::string>{"message: " + English("IDS_MSGSAVESUCCESS")});
  EXPECT_TRUE(run.Has("control 336 QLineEdit shown enabled text=\"mail.test.net\"")) << run.output;
  EXPECT_TRUE(run.Has("control 306 QLineEdit shown enabled text=<password>")) << run.output;
  EXPECT_EQ(run.output.find(login_password), std::string::npos);
  EXPECT_EQ(run.output.find(typed_password), std::string::npos);

  // The simulator's request log ends with the page's set call holding the
  // edited server name, then the flash store.
  const std::vector<std::string> requests = ReadLines(log);
  ASSERT_GE(requests.size(), 2u);
  const std::string& set = requests[requests.size() - 2];
  EXPECT_EQ(set.rfind("QZ_ZOPT_NET_SetEmailAttr ", 0), 0u) << set;
  EXPECT_NE(set.find(Hex("mail.test.net")), std::string::npos) << set;
  EXPECT_EQ(requests.back(), "QZ_ZOPT_DEV_SaveFlash");
}

// The SMS page: neither the device's account password, nor a typed one,
// nor the default that Restore puts in appears in what the driver prints;
// the typed one reaches the simulator.
TEST(PageDriver, SmsPasswordsNeverShow) {
  const std::string dir = ScratchDir("page_driver_sms");
  const std::string log = dir + "/rpc.log";
  const std::string typed_password = "Sms-Secret-5";
  DvrsimProgram sim;
  ASSERT_TRUE(sim.Start(
      {"--channels", "4", "--login-result", "10", "--user", "admin", "--password", "admin", "--rpc-log", log}));
  const std::vector<std::string> device{"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password", "admin",
                                        "--data", dir, "--tab", "14"};
  for (const std::vector<std::string>& actions :
       {std::vector<std::string>{"--text", std::string(kPasswordEdit) + "=" + typed_password, "--click", "715"},
        std::vector<std::string>{"--click", "226"}}) {
    std::vector<std::string> args = device;
    args.insert(args.end(), actions.begin(), actions.end());
    const DriverRun run = RunDriver(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Has("control 306 QLineEdit shown enabled text=<password>") ||
                run.Has("control 306 QLineEdit shown disabled text=<password>"))
        << run.output;
    for (const std::string& secret : {std::string("smspass1"), typed_password, std::string("TwMpRkaZoEfLqXv")})
      EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
  }
  const std::vector<std::string> requests = ReadLines(log);
  bool sent = false;
  for (const std::string& r : requests)
    sent = sent || (r.rfind("QZ_ZOPT_NETSMS_SetAttr ", 0) == 0 && r.find(Hex(typed_password)) != std::string::npos);
  EXPECT_TRUE(sent);
}

// The DVR network page: the PPPoE and DDNS passwords typed on the page and
// the ones the device holds never appear in what the driver prints or in
// the program's log; the typed ones reach the device.
TEST(PageDriver, NetworkPagePasswordsNeverShow) {
  const std::string dir = ScratchDir("page_driver_network");
  const std::string log = dir + "/rpc.log";
  DvrsimProgram sim;
  ASSERT_TRUE(sim.Start({"--channels", "4", "--login-result", "10", "--user", "admin", "--password", "admin",
                         "--rpc-log", log}));
  const std::string pppoe = "Dial-Secret-3", ddns = "Dyn-Secret-4";
  const DriverRun run = RunDriver({"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password", "admin",
                                   "--data", dir, "--tab", "5", "--select", "288=1", "--text", "289=" + pppoe,
                                   "--text", "354=" + ddns, "--click", kSaveButton});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.With("message: "), std::vector<std::string>{"message: " + English("IDS_MSGSAVESUCCESS")});
  EXPECT_TRUE(run.Has("control 289 QLineEdit shown enabled text=<password>")) << run.output;
  EXPECT_TRUE(run.Has("control 354 QLineEdit shown enabled text=<password>")) << run.output;
  std::ifstream program_log(dir + "/log.txt");
  const std::string logged((std::istreambuf_iterator<char>(program_log)), std::istreambuf_iterator<char>());
  for (const std::string& secret : {pppoe, ddns, std::string("ppp-Seed4"), std::string("ddns-Seed5")}) {
    EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
  const std::vector<std::string> requests = ReadLines(log);
  ASSERT_GE(requests.size(), 3u);
  const std::string& pppoe_set = requests[requests.size() - 3];
  EXPECT_EQ(pppoe_set.rfind("QZ_ZOPT_NET_SetPppoeAttr ", 0), 0u) << pppoe_set;
  EXPECT_NE(pppoe_set.find(Hex(pppoe)), std::string::npos) << pppoe_set;
  EXPECT_NE(requests[requests.size() - 2].find(Hex(ddns)), std::string::npos);
  EXPECT_EQ(requests.back(), "QZ_ZOPT_DEV_SaveFlash");
}

// A control the page lacks, a hidden one and a device that refuses the
// login each end the run with its own status.
TEST(PageDriver, FailedActionsAndLoginsSayWhy) {
  const std::string dir = ScratchDir("page_driver_failures");
  DvrsimProgram sim;
  // Level 11: the device's own capability word counts (level 10 has all).
  ASSERT_TRUE(sim.Start({"--channels", "4", "--login-result", "11", "--capability", "0x17", "--user", "admin",
                         "--password", "admin"}));
  const std::vector<std::string> device{"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password", "admin",
                                        "--data", dir, "--tab", std::to_string(kEmailTab)};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"--click", "9999"}, 1, "error: no control 9999"},
      // Without the write bit the Save button is kept hidden.
      {{"--click", kSaveButton}, 1, "error: control 226 is hidden"},
      {{"--select", std::string(kServerEdit) + "=1"}, 1, "error: control 336: not a list"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = device;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DriverRun run = RunDriver(args);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(run.Has(c.line)) << run.output;
  }
  const DriverRun refused = RunDriver({"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password", "wrong",
                                       "--data", dir, "--tab", "7"});
  EXPECT_EQ(refused.status, 3) << refused.output;
  EXPECT_TRUE(refused.With("page: ").empty());
}

}  // namespace
}  // namespace palomer::test
