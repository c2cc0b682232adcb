// The NVR users page against the camera simulator in NVR mode, its
// administrator named "Admin"; and what both users pages do with the
// passwords typed into them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "config/ipc_nvr/dlg_user_nvr.h"
#include "config/ipc_nvr/ipc_user_page.h"
#include "ipc_page_test_base.h"

namespace palomer::test {
namespace {

using config::CDlgUserNVR;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kGet = 0x1000001E, kSet = 293;

class NvrUserPageTest : public IpcPageTest {
 protected:
  static ipcsim::Options Nvr() {
    ipcsim::Options o;
    o.nvr = true;
    o.channels = 4;
    o.admin_user = "Admin";
    o.admin_password = "adm1n";
    return o;
  }
  static ipcsim::Account Account(const char* name, const char* password, std::initializer_list<int> rights) {
    ipcsim::Account a{name, password, {}};
    for (int at : rights) a.rights[at - 72] = 1;
    return a;
  }
  // The account numbers of the commands of `code` since the first `from`
  // (the login reads accounts too).
  static std::vector<std::uint32_t> Indexes(const CameraUnderTest& d, std::uint32_t code, std::size_t from = 0) {
    std::vector<std::uint32_t> out;
    const auto commands = CommandsOf(d, code);
    for (std::size_t i = from; i < commands.size(); ++i) out.push_back(U32At(commands[i].request.payload, 4));
    return out;
  }
  static void Type(const CDlgUserNVR& page, int row, const QString& name, const QString& password,
                   const QString& confirm) {
    page.RowAt(row).name->setText(name);
    page.RowAt(row).password->setText(password);
    page.RowAt(row).confirm->setText(confirm);
  }
  static QStringList ListNames(const CDlgUserNVR& page) {
    QStringList out;
    for (int i = 0; i < page.UserList()->count(); ++i) out << page.UserList()->itemText(i);
    return out;
  }
  static bool AnyBoxEnabled(const CDlgUserNVR& page) {
    for (int i = 0; i < CDlgUserNVR::kRights; ++i)
      if (page.RightBox(i)->isEnabled()) return true;
    return false;
  }
  // The account byte of each right box: the local rights, then the remote
  // ones.
  static std::size_t RightByte(int right) {
    static constexpr std::size_t kBytes[CDlgUserNVR::kRights] = {72, 73, 74, 75, 76, 77, 78,
                                                                 79, 80, 82, 83, 84, 85, 86};
    return kBytes[right];
  }
  // An account record as the bytes the page sends.
  static Bytes Image(const config::UserRecord& r) {
    const auto a = devices::records::Encoded(r);
    return Bytes(a.begin(), a.end());
  }
  // An account slot made ready for a new account: bytes 92..123 set to 1,
  // 124..163 the administrator's.
  static Bytes Preset(Bytes slot, const Bytes& administrator) {
    std::fill(slot.begin() + 92, slot.begin() + 124, 1);
    std::copy(administrator.begin() + 124, administrator.begin() + 159, slot.begin() + 124);
    std::copy(administrator.begin() + 160, administrator.begin() + 164, slot.begin() + 160);
    return slot;
  }
  static void PutText(Bytes& b, std::size_t at, const std::string& t) {
    std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 32, 0);
    std::copy(t.begin(), t.end(), b.begin() + static_cast<long>(at));
  }
};

// The administrator reads all eight accounts, sets a user's rights after
// picking the user, types a new account into an empty slot, and Save sends
// all eight: each record as read, plus the edits and the presets of the
// empty slots.
TEST_F(NvrUserPageTest, AdministratorRoundTrip) {
  CameraUnderTest nvr(Nvr());
  nvr.sim->SetAccount(2, Account("guest", "g2", {72, 74, 83}));
  ASSERT_TRUE(nvr.Connect());
  std::vector<Bytes> before;
  for (int i = 0; i < 8; ++i) before.push_back(nvr.sim->UserRecord(i));

  auto page = Make<CDlgUserNVR>(nvr);
  EXPECT_TRUE(page->SwallowsKeys());
  const auto login_gets = CommandsOf(nvr, kGet).size();
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Indexes(nvr, kGet, login_gets), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (std::size_t i = login_gets; i < CommandsOf(nvr, kGet).size(); ++i)
    EXPECT_EQ(CommandsOf(nvr, kGet)[i].request.payload.size(), 164u);
  EXPECT_EQ(page->RowAt(0).name->text(), "Admin");
  EXPECT_EQ(page->RowAt(0).password->text(), "adm1n");
  EXPECT_FALSE(page->RowAt(0).name->isEnabled());
  EXPECT_TRUE(page->RowAt(0).password->isEnabled());
  EXPECT_EQ(page->RowAt(2).name->text(), "guest");
  EXPECT_EQ(page->RowAt(2).confirm->text(), "g2");
  for (int i = 1; i < 8; ++i) {
    EXPECT_TRUE(page->RowAt(i).name->isEnabled()) << i;
    EXPECT_EQ(page->RowAt(i).password->maxLength(), 8) << i;
  }
  EXPECT_TRUE(page->RowAt(5).name->text().isEmpty());
  EXPECT_EQ(Image(page->Record(5)), Preset(before[5], before[0]));
  // The list holds the named accounts, the session's own selected; no right
  // takes input before a user is picked, nor for the administrator.
  EXPECT_EQ(ListNames(*page), (QStringList{"Admin", "guest"}));
  EXPECT_EQ(page->UserList()->currentText(), "Admin");
  EXPECT_FALSE(AnyBoxEnabled(*page));
  Pick(page->UserList(), 0);
  EXPECT_FALSE(AnyBoxEnabled(*page));
  Pick(page->UserList(), 1);
  ASSERT_TRUE(AnyBoxEnabled(*page));
  for (int i = 0; i < CDlgUserNVR::kRights; ++i) {
    const std::size_t at = RightByte(i);
    EXPECT_EQ(page->RightBox(i)->isChecked(), at == 72 || at == 74 || at == 83) << at;
  }
  page->RightBox(0)->click();  // record off (byte 72)
  page->RightBox(9)->click();  // remote PTZ on (byte 82)

  // A name typed into an empty slot is listed only after the list button.
  Type(*page, 5, "door", "d00r55", "d00r55");
  EXPECT_EQ(ListNames(*page), (QStringList{"Admin", "guest"}));
  page->ListButton()->click();
  EXPECT_EQ(ListNames(*page), (QStringList{"Admin", "guest", "door"}));
  EXPECT_FALSE(AnyBoxEnabled(*page));
  Pick(page->UserList(), 2);
  EXPECT_FALSE(page->RightBox(12)->isChecked());
  page->RightBox(12)->click();  // remote parameters (byte 85)
  Type(*page, 2, "guest", "s3cr3t", "s3cr3t");

  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  EXPECT_EQ(Indexes(nvr, kSet), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) {
    Bytes expected = i == 0 || i == 2 ? before[static_cast<std::size_t>(i)] : Preset(before[static_cast<std::size_t>(i)], before[0]);
    if (i == 2) {
      PutText(expected, 40, "s3cr3t");
      expected[72] = 0;
      expected[82] = 1;
    }
    if (i == 5) {
      PutText(expected, 8, "door");
      PutText(expected, 40, "d00r55");
      expected[85] = 1;
    }
    const Bytes got = nvr.sim->UserRecord(i);
    for (std::size_t at = 0; at < got.size(); ++at) EXPECT_EQ(got[at], expected[at]) << i << " @" << at;
  }
}

// What Save refuses before anything is sent, as a table; a row without a
// name is never checked.
TEST_F(NvrUserPageTest, ChecksStopTheSaveBeforeAnythingIsSent) {
  CameraUnderTest nvr(Nvr());
  nvr.sim->SetAccount(2, Account("guest", "g2", {}));
  nvr.sim->SetAccount(4, Account("door", "d4", {}));
  ASSERT_TRUE(nvr.Connect());
  struct Case {
    int row;
    const char* name;
    const char* password;
    const char* confirm;
    QString message;
  };
  const Case cases[] = {
      {3, "User3", "", "", "User3: IDS_USERANDPWDNOTNULL"},
      {0, "Admin", "", "", "Administrator: IDS_USERANDPWDNOTNULL"},
      {2, "guest", "abc", "abd", "User2: IDS_PWDNOTACCEPT"},
      {6, "door", "x", "x", "[door]: IDS_MSGUSEREXIST"},
      {7, "Admin", "x", "x", "[Admin]: IDS_MSGUSEREXIST"},
      {6, "", "x", "", "IDS_MSGSAVESUCCESS"},
      {6, "", "", "", "IDS_MSGSAVESUCCESS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    auto page = Make<CDlgUserNVR>(nvr);
    ASSERT_EQ(page->LoadParams(), 0);
    messages_.seen.clear();
    const auto sent = CommandsOf(nvr, kSet).size();
    Type(*page, c.row, c.name, c.password, c.confirm);
    page->Save();
    EXPECT_EQ(Messages(), std::vector<QString>{c.message});
    const bool passes = c.message == "IDS_MSGSAVESUCCESS";
    EXPECT_EQ(CommandsOf(nvr, kSet).size(), sent + (passes ? 8 : 0));
  }
}

// A read that fails says so once and keeps Save from sending; a refused
// write is reported, after all eight were sent.
TEST_F(NvrUserPageTest, FailedReadsAndARefusedRow) {
  CameraUnderTest nvr(Nvr());
  auto page = Make<CDlgUserNVR>(nvr);
  const auto login_gets = CommandsOf(nvr, kGet).size();
  ipcsim::Script fourth;
  fourth.result = 1;
  fourth.nth = 4;
  nvr.sim->SetScript(kGet, fourth);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGREFRESHFAILED"}));
  EXPECT_EQ(Indexes(nvr, kGet, login_gets).size(), 8u);
  messages_.seen.clear();
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_GET_PARA_FAIL"}));
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());

  nvr.sim->ClearScripts();
  page->RefreshButton()->click();
  messages_.seen.clear();
  ipcsim::Script third;
  third.result = 1;
  third.nth = 3;
  nvr.sim->SetScript(kSet, third);
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
  EXPECT_EQ(Indexes(nvr, kSet), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A session not named "Admin" (here "admin" in lower case) reads users 1..7
// up to its own account, never the administrator's; it edits its own
// password, sees its rights without changing them, and Save sends its own
// record alone, leaving every other account as it was.
TEST_F(NvrUserPageTest, OtherSessionEditsOnlyItsOwnAccount) {
  CameraUnderTest nvr(Nvr());
  nvr.sim->SetAccount(3, Account("admin", "low3", {73, 84}));
  nvr.sim->SetAccount(5, Account("other", "oth5", {}));
  nvr.user = "admin";
  nvr.password = "low3";
  ASSERT_TRUE(nvr.Connect());
  std::vector<Bytes> before;
  for (int i = 0; i < 8; ++i) before.push_back(nvr.sim->UserRecord(i));
  auto page = Make<CDlgUserNVR>(nvr);
  const auto login_gets = CommandsOf(nvr, kGet).size();
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(page->IsAdministrator());
  EXPECT_EQ(Indexes(nvr, kGet, login_gets), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(page->Record(0), config::UserRecord{});
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page->RowAt(i).name->text(), i == 3 ? "admin" : "");
    EXPECT_EQ(page->RowAt(i).password->text(), i == 3 ? "low3" : "");
    EXPECT_FALSE(page->RowAt(i).name->isEnabled());
    EXPECT_EQ(page->RowAt(i).password->isEnabled(), i == 3);
    EXPECT_EQ(page->RowAt(i).confirm->isEnabled(), i == 3);
  }
  EXPECT_EQ(ListNames(*page), (QStringList{"admin"}));
  EXPECT_EQ(page->UserList()->currentIndex(), 0);
  for (int i = 0; i < CDlgUserNVR::kRights; ++i) {
    const std::size_t at = RightByte(i);
    EXPECT_EQ(page->RightBox(i)->isChecked(), at == 73 || at == 84) << at;
  }
  Pick(page->UserList(), 0);
  EXPECT_FALSE(AnyBoxEnabled(*page));

  page->RowAt(3).password->setText("new3");
  page->RowAt(3).confirm->setText("new3");
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  EXPECT_EQ(Indexes(nvr, kSet), (std::vector<std::uint32_t>{3}));
  for (int i = 0; i < 8; ++i) {
    Bytes expected = before[static_cast<std::size_t>(i)];
    if (i == 3) PutText(expected, 40, "new3");
    EXPECT_EQ(nvr.sim->UserRecord(i), expected) << i;
  }

  // A session whose name no account 1..7 holds has nothing to save.
  nvr.sim->SetAccount(3, Account("someone", "low3", {}));
  nvr.sim->SetAccount(0, Account("admin", "low3", {}));
  nvr.user = "admin";
  ASSERT_TRUE(nvr.Connect());
  page->SetSession(nvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  messages_.seen.clear();
  const auto sent = CommandsOf(nvr, kSet).size();
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_GET_PARA_FAIL"}));
  EXPECT_EQ(CommandsOf(nvr, kSet).size(), sent);
}

// Passwords typed into either users page reach the device and nowhere else:
// not the operation log, not the program's output, not the simulator's log;
// every password edit echoes bullets.
TEST(UserPagesPasswords, NeverLoggedOrEchoed) {
  struct Case {
    const char* name;
    bool nvr;
    std::function<config::CUserPage*(const config::PageContext&)> make;
    std::function<void(config::CUserPage&)> save;
  };
  const Case cases[] = {
      {"camera", false, [](const config::PageContext& c) { return new config::CDlgIpcUser(c); },
       [](config::CUserPage& p) { static_cast<config::CDlgIpcUser&>(p).Save(); }},
      {"NVR", true, [](const config::PageContext& c) { return new CDlgUserNVR(c); },
       [](config::CUserPage& p) { static_cast<CDlgUserNVR&>(p).Save(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ipcsim::Options o;
    o.nvr = c.nvr;
    o.admin_user = "Admin";
    o.admin_password = "adm1n";
    CameraUnderTest device(o);
    device.sim->SetAccount(2, {"guest", "g2", {}});
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("user_pw_" + std::to_string(::getpid()) + c.name);
    std::filesystem::create_directories(folder);
    FakeOperator op{"Admin", 0x3FF, folder.string() + "/"};
    MessageRecorder messages;
    config::CallWorker worker;
    const std::string log_path = (folder / "device.log").string();
    ASSERT_TRUE(device.sim->SetLogFile(log_path));
    // The administrator's own password stays: the device would refuse the
    // rest of the session's calls once it changed.
    const std::vector<std::string> secrets = {"Gu3st#", "N3w&z7"};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
      std::unique_ptr<config::CUserPage> page(c.make(config::PageContext{&op, &worker}));
      page->SetSession(device.session);
      ASSERT_EQ(page->LoadParams(), 0);
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(page->RowAt(i).password->echoMode(), QLineEdit::Password) << i;
        EXPECT_EQ(page->RowAt(i).confirm->echoMode(), QLineEdit::Password) << i;
      }
      const auto type = [&](int row, const std::string& secret) {
        for (QLineEdit* e : {page->RowAt(row).password, page->RowAt(row).confirm}) {
          e->clear();
          QTest::keyClicks(e, QString::fromStdString(secret));
          EXPECT_FALSE(e->displayText().contains(QString::fromStdString(secret)));
        }
      };
      type(2, secrets[0]);
      page->RowAt(4).name->setText("new4");
      type(4, secrets[1]);
      c.save(*page);
      // A refused save says nothing of the passwords either.
      page->RowAt(4).confirm->setText("other");
      c.save(*page);
    }
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(device.sim->AccountPassword("guest"), secrets[0]);
    EXPECT_EQ(device.sim->AccountPassword("new4"), secrets[1]);
    std::ifstream in(log_path);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_FALSE(log.str().empty());
    std::ifstream op_log(op.Log().path());
    std::stringstream op_text;
    op_text << op_log.rdbuf();
    for (const std::string& secret : secrets) {
      std::string hex;
      for (unsigned char ch : secret) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", ch);
        hex += two;
      }
      for (std::string where : {out, log.str(), op_text.str()}) {
        EXPECT_EQ(where.find(secret), std::string::npos);
        for (char& ch : where) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(where.find(hex), std::string::npos);
      }
      for (const auto& m : messages.seen) EXPECT_FALSE(m.text.contains(QString::fromStdString(secret)));
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace palomer::test
