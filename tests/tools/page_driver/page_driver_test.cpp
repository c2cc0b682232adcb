// The page driver against the dvrsim program: an edit and Save on a page
// reach the simulator as the page's set call and the flash store, the
// passwords of a page (and of the user manager the users page opens) and the
// login password never appear in what the driver prints, and an action on a
// control the page lacks fails the run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base_services/lang_texts.h"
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

// A page's passwords: what the device holds (the simulator's seeds), what
// is typed on the page and what Restore puts in never appear in what the
// driver prints, and its password edits print no text.
struct SecretCase {
  const char* what;
  std::vector<std::string> actions;   // --tab and what is done there
  std::vector<std::string> secrets;
  std::vector<std::string> messages;  // the keys of the messages shown, in order
  std::vector<std::string> password_edits;
  // Set calls that must carry a typed secret to the device: the request's
  // name and the secret (the request log masks user table passwords).
  std::vector<std::pair<std::string, std::string>> sent;
};

// Drives one case against a fresh simulator; none of its secrets may show in
// the driver's output or in the program's log.
void ExpectSecretsHidden(const SecretCase& c) {
  SCOPED_TRACE(c.what);
  const std::string dir = ScratchDir("page_driver_secrets");
  const std::string log = dir + "/rpc.log";
  DvrsimProgram sim;
  ASSERT_TRUE(sim.Start(
      {"--channels", "4", "--login-result", "10", "--user", "admin", "--password", "admin", "--rpc-log", log}));
  std::vector<std::string> args{"--port", sim.port(), "--rpc-port", sim.rpc_port(), "--password", "admin",
                                "--data", dir};
  args.insert(args.end(), c.actions.begin(), c.actions.end());
  const DriverRun run = RunDriver(args);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> messages;
  for (const std::string& key : c.messages) messages.push_back("message: " + English(key.c_str()));
  EXPECT_EQ(run.With("message: "), messages) << run.output;
  for (const std::string& id : c.password_edits) {
    const std::vector<std::string> lines = run.With("control " + id + " QLineEdit ");
    ASSERT_EQ(lines.size(), 1u) << id << "\n" << run.output;
    EXPECT_TRUE(lines[0].ends_with(" text=<password>")) << lines[0];
  }
  std::ifstream program_log(dir + "/log.txt");
  const std::string logged((std::istreambuf_iterator<char>(program_log)), std::istreambuf_iterator<char>());
  for (const std::string& secret : c.secrets) {
    EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
  const std::vector<std::string> requests = ReadLines(log);
  for (const auto& [call, secret] : c.sent) {
    bool found = false;
    for (const std::string& r : requests)
      found = found || (r.rfind(call + " ", 0) == 0 && r.find(Hex(secret)) != std::string::npos);
    EXPECT_TRUE(found) << call << " without " << secret;
  }
  if (!c.sent.empty()) {
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "QZ_ZOPT_DEV_SaveFlash");
  }
}

TEST(PageDriver, PasswordsNeverShow) {
  // Typed on the pages.
  const std::string sms = "Sms-Secret-5", pppoe = "Dial-Secret-3", ddns = "Dyn-Secret-4";
  const std::string new_password = "713955", added = "361842";
  // Held by the simulator: the SMS account, PPPoE, DDNS and the two users;
  // and the SMS page's Restore default.
  const std::string sms_seed = "smspass1", pppoe_seed = "ppp-Seed4", ddns_seed = "ddns-Seed5";
  const std::string admin_seed = "802214", guest_seed = "550731", sms_default = "TwMpRkaZoEfLqXv";
  const std::vector<std::string> users_seeds{admin_seed, guest_seed};
  const SecretCase cases[] = {
      {"SMS page, typed and saved",
       {"--tab", "14", "--text", "306=" + sms, "--click", "715"},
       {sms_seed, sms},
       {"IDS_MSGSAVESUCCESS"},
       {"306"},
       {{"QZ_ZOPT_NETSMS_SetAttr", sms}}},
      {"SMS page, Restore default", {"--tab", "14", "--click", "226"}, {sms_seed, sms_default}, {}, {"306"}, {}},
      {"network page, PPPoE and DDNS",
       {"--tab", "5", "--select", "288=1", "--text", "289=" + pppoe, "--text", "354=" + ddns, "--click",
        kSaveButton},
       {pppoe_seed, ddns_seed, pppoe, ddns},
       {"IDS_MSGSAVESUCCESS"},
       {"289", "354"},
       {{"QZ_ZOPT_NET_SetPppoeAttr", pppoe}, {"QZ_ZOPT_NET_SetDdnsAttr", ddns}}},
      {"users page, password changed",
       {"--tab", "9", "--text", "305=" + admin_seed, "--text", "336=" + new_password, "--text",
        "289=" + new_password, "--click", "228"},
       {admin_seed, guest_seed, new_password},
       {"IDS_MSGMODIFYSUCCESSFULLY"},
       {"305", "336", "289"},
       {}},
      {"user manager opened from the users page, a user added",
       {"--tab", "9", "--click", "1402", "--text", "353=clerk", "--text", "354=" + added, "--text",
        "355=" + added, "--click", "227"},
       {admin_seed, guest_seed, added},
       {"IDS_MSGSUCCESSFULLYADDED"},
       {"354", "355"},
       {}},
  };
  for (const SecretCase& c : cases) ExpectSecretsHidden(c);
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
