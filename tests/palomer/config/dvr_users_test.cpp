// The DVR users page and its user manager against the DVR simulator: the
// rights, live-view rights, password switch and password change written
// back with exactly the edited bytes changed; refusals stop the series with
// their message; nothing is written after a failed read; the administrator,
// model and channel-count shapes; adding and deleting users with each of
// the device's answers; scrambled sessions; passwords kept out of every
// output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "config/dvr/dlg_password_pri.h"
#include "config/dvr/dlg_user_manager.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/password_decoder.h"
#include "devices/dvr_session.h"
#include "user_table.h"

namespace palomer::test {
namespace {

using config::CDlgPasswordPri;
using config::CDlgUserManager;
using config::CUserManagerPanel;
using Bytes = std::vector<std::uint8_t>;

const std::string kUsers = "QZ_ZOPT_SYS_USERMNG_GetUserList";
const std::string kPreview = "QZ_ZOPT_SYS_GetUserPrewPri";
const std::string kModify = "QZ_ZOPT_SYS_USERMNG_ModifyUserInfo";
const std::string kSetPreview = "QZ_ZOPT_SYS_SetUserPrewPri";
const std::string kAdd = "QZ_ZOPT_SYS_USERMNG_AddUser";
const std::string kDel = "QZ_ZOPT_SYS_USERMNG_DelUser";
const std::string kFlash = "QZ_ZOPT_DEV_SaveFlash";

struct User {
  int slot;
  std::string name, password;
  std::uint32_t local = 0, remote = 0;
};

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// A user table: the users, the password switch, the device's own bytes.
Bytes Table(const std::vector<User>& users, std::uint8_t on = 1) {
  Bytes t(240, 0);
  for (const User& u : users) {
    const auto s = static_cast<std::size_t>(u.slot);
    PutFieldText(t, 9 * s, 9, u.name);
    PutFieldText(t, 72 + 7 * s, 7, u.password);
    Put32(t, 128 + 4 * s, u.local);
    Put32(t, 160 + 4 * s, u.remote);
  }
  for (std::size_t i = 192; i < 205; ++i) t[i] = static_cast<std::uint8_t>(0x30 + i);
  t[205] = on;
  return t;
}

class DvrUsersTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgPasswordPri> MakePage(CDevice* session, ScramblerSettings scrambler = {}) {
    auto page = std::make_unique<CDlgPasswordPri>(config::PageContext{&op_, &worker_, scrambler});
    page->resize(700, 500);
    page->SetSession(session);
    page->show();
    return page;
  }
  std::unique_ptr<CDlgUserManager> MakeManager(CDevice* session, ScramblerSettings scrambler = {}) {
    auto dlg = std::make_unique<CDlgUserManager>(config::PageContext{&op_, &worker_, scrambler});
    dlg->SetSession(session);
    dlg->show();
    return dlg;
  }
  static void StoreUsers(DvrUnderTest& dvr, const Bytes& table) {
    dvr.sim->mctp().Store(kUsers, "", {table, 1});
  }
  void Begin(DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
  }
  static void Select(CDlgPasswordPri& page, const QString& name) {
    const int at = page.UserList()->findText(name);
    ASSERT_GE(at, 0) << name.toStdString();
    page.UserList()->setCurrentIndex(at);
  }
  // The segment a request of `method` carried, from the last such request.
  static Bytes Sent(DvrUnderTest& dvr, const std::string& method) {
    Bytes out;
    for (const auto& r : dvr.sim->mctp().Requests())
      if (r.method == method && !r.segments.empty()) out = r.segments[0];
    return out;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

std::vector<bool> Checked(const std::vector<QCheckBox*>& boxes) {
  std::vector<bool> out;
  for (QCheckBox* b : boxes) out.push_back(b->isChecked());
  return out;
}

// The seeded device: "Admin" with every right, "guest" with a few; the
// administrator's boxes are disabled, the guest's not.
TEST_F(DvrUsersTest, ShowsTheTableAndKeepsTheAdministratorsRights) {
  DvrUnderTest dvr;
  auto page = MakePage(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->SwitchList()->currentIndex(), 1);
  ASSERT_EQ(page->UserList()->count(), 2);
  EXPECT_EQ(page->UserList()->itemText(0), "Admin");
  EXPECT_EQ(page->UserList()->itemText(1), "guest");
  EXPECT_EQ(page->SelectedSlot(), 0);
  EXPECT_EQ(page->PreviewSwitchList()->currentIndex(), 1);
  for (int k = 0; k < 9; ++k) {
    EXPECT_TRUE(page->LocalBox(k)->isChecked()) << k;
    EXPECT_FALSE(page->LocalBox(k)->isEnabled()) << k;
  }
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(page->ChannelBox(c)->isVisible(), c < 4) << c;
    EXPECT_FALSE(page->ChannelBox(c)->isEnabled()) << c;
  }
  EXPECT_EQ(page->ChannelBox(3)->text(), "CH4");
  // The administrator's password can be changed.
  EXPECT_TRUE(page->ModifyPasswordButton()->isEnabled());
  EXPECT_TRUE(page->OldPasswordEdit()->isEnabled());
  EXPECT_EQ(page->OldPasswordEdit()->echoMode(), QLineEdit::Password);

  Select(*page, "guest");
  EXPECT_EQ(page->SelectedSlot(), 1);
  std::vector<QCheckBox*> local, remote;
  for (int k = 0; k < 9; ++k) local.push_back(page->LocalBox(k));
  for (int k = 0; k < 5; ++k) remote.push_back(page->RemoteBox(k));
  EXPECT_EQ(Checked(local), (std::vector<bool>{true, false, true, false, false, false, true, false, false}));
  EXPECT_EQ(Checked(remote), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_TRUE(page->LocalBox(0)->isEnabled());
  EXPECT_TRUE(page->ChannelBox(0)->isEnabled());
}

// Rights and live-view rights go back with exactly the edited bytes changed:
// the live-view record first, then the table, then the flash store, then the
// page reads both again.
TEST_F(DvrUsersTest, SetRightsChangesExactlyTheEditedBytes) {
  DvrUnderTest dvr;
  const Bytes table = StoredRecord(dvr, kUsers);
  const Bytes preview = StoredRecord(dvr, kPreview);
  auto page = MakePage(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Select(*page, "guest");
  page->LocalBox(1)->setChecked(true);
  page->LocalBox(6)->setChecked(false);
  page->RemoteBox(4)->setChecked(true);
  page->ChannelBox(1)->setChecked(false);
  Begin(dvr);
  ClickButton(page->SetRightsButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGMODIFYSUCCESSFULLY"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kSetPreview, kModify, kFlash, kUsers, kPreview}));
  Bytes want = table;
  Put32(want, 128 + 4, (0x045u | 0x002u) & ~0x040u);
  Put32(want, 160 + 4, 0x05u | 0x10u);
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
  Bytes want_preview = preview;
  want_preview[80 + 16 + 1] = 0;
  EXPECT_EQ(StoredRecord(dvr, kPreview), want_preview);
  EXPECT_EQ(page->SelectedSlot(), 0);  // the refresh shows the first user

  // With the live-view switch off the channel rights stay as they are.
  Begin(dvr);
  page->PreviewSwitchList()->setCurrentIndex(0);
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kSetPreview, kUsers, kPreview}));
  want_preview[72] = 0;
  EXPECT_EQ(StoredRecord(dvr, kPreview), want_preview);
  EXPECT_FALSE(page->ChannelBox(0)->isVisible());
  Select(*page, "guest");
  page->ChannelBox(2)->setChecked(false);
  page->LocalBox(8)->setChecked(true);
  Begin(dvr);
  ClickButton(page->SetRightsButton());
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kModify, kFlash, kUsers, kPreview}));
  EXPECT_EQ(StoredRecord(dvr, kPreview), want_preview);
  Put32(want, 128 + 4, Get32(want, 128 + 4) | 0x100u);
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
}

// A device that serves other values than 0 and 1 as live-view rights: the
// boxes of the channels it has send what they show (1 checked, 0 not), the
// bytes of the channels it lacks go back as it served them.
TEST_F(DvrUsersTest, LiveViewBytesOfChannelsTheDeviceLacksGoBackAsServed) {
  const Bytes served = {1, 2, 7, 0, 1, 200, 9, 7, 2, 255, 0, 1, 3, 128, 4, 6};
  struct Case {
    int sub_type, channels;
  };
  for (const Case c : {Case{2, 4}, Case{3, 8}, Case{20, 16}}) {
    SCOPED_TRACE(c.channels);
    DvrUnderTest dvr(10, c.channels, [&](dvrsim::DvrSimConfig& config) {
      config.sub_type = static_cast<std::uint8_t>(c.sub_type);
    });
    Bytes preview = StoredRecord(dvr, kPreview);
    dvrsim::SetPreviewChannelBytes(preview, served);
    dvr.sim->mctp().Store(kPreview, "", {preview, 1});
    auto page = MakePage(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    Select(*page, "guest");
    const auto shown = static_cast<std::size_t>(c.channels);
    for (std::size_t ch = 0; ch < 16; ++ch) {
      QCheckBox* box = page->ChannelBox(static_cast<int>(ch));
      EXPECT_EQ(box->isVisible(), ch < shown) << ch;
      if (ch < shown) {
        EXPECT_EQ(box->isChecked(), served[ch] == 1) << ch;
      }
    }
    page->ChannelBox(1)->setChecked(true);  // served as 2
    Begin(dvr);
    ClickButton(page->SetRightsButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGMODIFYSUCCESSFULLY"});
    Bytes want = preview;
    for (std::size_t ch = 0; ch < shown; ++ch) want[80 + 16 + ch] = ch == 1 || served[ch] == 1 ? 1 : 0;
    // The guest's sixteen bytes first, then the whole record.
    const Bytes sent = Sent(dvr, kSetPreview);
    ASSERT_EQ(sent.size(), want.size());
    EXPECT_EQ(Bytes(sent.begin() + 96, sent.begin() + 112), Bytes(want.begin() + 96, want.begin() + 112));
    EXPECT_EQ(sent, want);
    EXPECT_EQ(StoredRecord(dvr, kPreview), want);
  }
}

// A refusal anywhere in a change stops there with the change's message; a
// refused flash store skips the refresh.
TEST_F(DvrUsersTest, RefusalsStopTheSeriesWithTheirMessage) {
  struct Case {
    const char* what;
    int failing;  // 0-based request of the series that fails
    dvrsim::MctpSimScript script;
    const char* message;
    std::vector<std::string> methods;
  };
  const Case cases[] = {
      {"rights: live view refused", 0, {.return_code = "0xFFFFFFFF"}, "IDS_MSGMODIFYFAILED", {kSetPreview}},
      {"rights: table refused", 1, {.return_code = "-1"}, "IDS_MSGMODIFYFAILED", {kSetPreview, kModify}},
      {"rights: table failed", 1, {.return_code = "5"}, "IDS_MSGMODIFYFAILED", {kSetPreview, kModify}},
      {"rights: flash", 2, {.return_code = "1"}, "IDS_MSGSAVEFAILED", {kSetPreview, kModify, kFlash}},
      {"switch: refused", 0, {.return_code = "-1"}, "IDS_MSGSAVEFAILED", {kModify}},
      {"switch: no answer", 0, {.status = 500}, "IDS_MSGSAVEFAILED", {kModify}},
      {"password: refused", 0, {.return_code = "3"}, "IDS_MSGMODIFYFAILED", {kModify}},
      {"password: flash", 1, {.return_code = "-1"}, "IDS_MSGSAVEFAILED", {kModify, kFlash}},
  };
  DvrUnderTest dvr;
  const Bytes table = StoredRecord(dvr, kUsers);
  const Bytes preview = StoredRecord(dvr, kPreview);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreUsers(dvr, table);
    dvr.sim->mctp().Store(kPreview, "", {preview, 1});
    auto page = MakePage(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    Select(*page, "guest");
    page->LocalBox(3)->setChecked(true);
    page->SwitchList()->setCurrentIndex(0);
    page->OldPasswordEdit()->setText("550731");
    page->NewPasswordEdit()->setText("13579");
    page->ConfirmEdit()->setText("13579");
    Begin(dvr);
    for (int i = 0; i < c.failing; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript(c.script);
    const std::string what = c.what;
    if (what.rfind("rights", 0) == 0)
      ClickButton(page->SetRightsButton());
    else if (what.rfind("switch", 0) == 0)
      ClickButton(page->SaveSwitchButton());
    else
      ClickButton(page->ModifyPasswordButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
    EXPECT_EQ(RpcMethods(dvr), c.methods);
  }
}

// Changing a password: the old one must match, the new one and its
// confirmation too; the slot's field gets the new digits and nothing else
// changes.
TEST_F(DvrUsersTest, PasswordChangeChecksAndWritesOnlyTheSlotsField) {
  DvrUnderTest dvr;
  const Bytes table = StoredRecord(dvr, kUsers);
  auto page = MakePage(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Select(*page, "guest");
  struct Case {
    const char *old_password, *password, *confirm, *message;
  };
  const Case refused[] = {
      {"550732", "2468", "2468", "IDS_MSGOLDPSWWRONG"},
      {"", "2468", "2468", "IDS_MSGOLDPSWWRONG"},
      {"550731", "", "", "IDS_MSGPSWEMPTY"},
      {"550731", "2468", "2469", "IDS_MSGNOMATCHING"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    page->OldPasswordEdit()->setText(c.old_password);
    page->NewPasswordEdit()->setText(c.password);
    page->ConfirmEdit()->setText(c.confirm);
    Begin(dvr);
    ClickButton(page->ModifyPasswordButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
    EXPECT_TRUE(RpcMethods(dvr).empty());
  }
  // The edits take digits only, six at most.
  page->NewPasswordEdit()->clear();
  QTest::keyClicks(page->NewPasswordEdit(), "12a3b45678");
  EXPECT_EQ(page->NewPasswordEdit()->text(), "123456");

  page->OldPasswordEdit()->setText("550731");
  page->NewPasswordEdit()->setText("2468");
  page->ConfirmEdit()->setText("2468");
  Begin(dvr);
  ClickButton(page->ModifyPasswordButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGMODIFYSUCCESSFULLY"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kModify, kFlash, kUsers, kPreview}));
  Bytes want = table;
  PutFieldText(want, 72 + 7, 7, "2468");
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
  EXPECT_TRUE(page->OldPasswordEdit()->text().isEmpty());
  EXPECT_TRUE(page->NewPasswordEdit()->text().isEmpty());
}

// A session that logged in scrambled: the stored password is compared
// unscrambled and the new one goes scrambled (without the closing zero).
TEST_F(DvrUsersTest, ScrambledSessionComparesAndSendsTheScrambledForm) {
  DvrUnderTest dvr;
  dvr.session->SetPasswordScrambled(true);
  const ScramblerSettings settings{"zq81x", 0x90};
  const std::string stored = PasswordDEcoder(0x90).Encode("550731", "zq81x");
  Bytes table = Table({{0, "Admin", "", 0x1FF, 0x1F}, {1, "guest", "", 1, 1}});
  std::copy(stored.begin(), stored.end() - 1, table.begin() + 72 + 7);
  StoreUsers(dvr, table);
  auto page = MakePage(dvr.session, settings);
  ASSERT_EQ(page->LoadParams(), 0);
  Select(*page, "guest");
  page->OldPasswordEdit()->setText("550731");
  page->NewPasswordEdit()->setText("97531");
  page->ConfirmEdit()->setText("97531");
  Begin(dvr);
  ClickButton(page->ModifyPasswordButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGMODIFYSUCCESSFULLY"});
  const std::string sent = PasswordDEcoder(0x90).Encode("97531", "zq81x");
  Bytes want = table;
  Bytes field(7, 0);
  std::copy(sent.begin(), sent.end() - 1, field.begin());
  std::copy(field.begin(), field.end(), want.begin() + 72 + 7);
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);

  // The scrambled form typed as the old password is not the password.
  Select(*page, "guest");
  page->OldPasswordEdit()->setText(QString::fromLatin1(sent.c_str()));
  page->NewPasswordEdit()->setText("1");
  page->ConfirmEdit()->setText("1");
  Begin(dvr);
  ClickButton(page->ModifyPasswordButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGOLDPSWWRONG"});
}

// The password switch off disables the list, rights, password edits and
// their buttons and hides the live-view part; only its own Set button
// writes it, and the page comes back on after that.
TEST_F(DvrUsersTest, PasswordSwitchOffDisablesAndSetWritesIt) {
  DvrUnderTest dvr;
  const Bytes table = Table({{0, "Admin", "802214", 0x1FF, 0x1F}, {1, "guest", "1234", 1, 1}}, 0);
  StoreUsers(dvr, table);
  auto page = MakePage(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->SwitchList()->currentIndex(), 0);
  for (QWidget* w :
       std::initializer_list<QWidget*>{page->UserList(), page->LocalBox(0), page->RemoteBox(4),
                                       page->OldPasswordEdit(), page->NewPasswordEdit(), page->ConfirmEdit(),
                                       page->SetRightsButton(), page->ModifyPasswordButton()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(page->PreviewSwitchList()->isVisible());
  EXPECT_FALSE(page->findChild<QWidget*>("698")->isVisible());
  EXPECT_FALSE(page->ChannelBox(0)->isVisible());
  EXPECT_TRUE(page->SaveSwitchButton()->isEnabled());
  EXPECT_TRUE(page->UserManagerButton()->isEnabled());

  // Choosing "on" alone changes nothing on the device.
  Begin(dvr);
  page->SwitchList()->setCurrentIndex(1);
  EXPECT_TRUE(RpcMethods(dvr).empty());
  ClickButton(page->SaveSwitchButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kModify, kFlash, kUsers, kPreview}));
  Bytes want = table;
  want[205] = 1;
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
  EXPECT_TRUE(page->UserList()->isEnabled());
  EXPECT_TRUE(page->ChannelBox(0)->isVisible());
  EXPECT_TRUE(page->SetRightsButton()->isEnabled());
}

// Nothing is written unless the table (and for live-view writes the
// live-view record) was read from this session.
TEST_F(DvrUsersTest, NoWriteAfterAFailedRead) {
  DvrUnderTest dvr;
  auto page = MakePage(dvr.session);
  dvr.sim->mctp().PushScript({.return_code = "-1"});
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  for (QPushButton* b : {page->SetRightsButton(), page->ModifyPasswordButton(), page->SaveSwitchButton()})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(page->PreviewSwitchList()->isEnabled());
  Begin(dvr);
  page->SetRightsButton()->click();
  page->SaveSwitchButton()->click();
  EXPECT_TRUE(RpcMethods(dvr).empty());

  // The table read, the live-view record not: rights go without it.
  Begin(dvr);
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.status = 500});
  ClickButton(page->RefreshUsersButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_TRUE(page->SetRightsButton()->isEnabled());
  EXPECT_FALSE(page->PreviewSwitchList()->isEnabled());
  Select(*page, "guest");
  Begin(dvr);
  ClickButton(page->SetRightsButton());
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kModify, kFlash, kUsers, kPreview}));
}

// Device shapes: the models without rights editing, and the channel boxes
// of the device's channels only in every state.
TEST_F(DvrUsersTest, ModelsAndChannelCounts) {
  struct Case {
    int sub_type, channels;
    bool rights;
    int boxes;
  };
  // The session's channel count follows the stream type of the sub-type.
  const Case cases[] = {
      {16, 1, false, 1}, {26, 1, false, 1}, {2, 4, true, 4}, {3, 8, true, 8}, {20, 16, true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sub_type << "/" << c.channels);
    DvrUnderTest dvr(10, c.channels, [&](dvrsim::DvrSimConfig& config) {
      config.sub_type = static_cast<std::uint8_t>(c.sub_type);
    });
    ASSERT_NE(dvr.session, nullptr);
    auto page = MakePage(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->SetRightsButton()->isVisible(), c.rights);
    EXPECT_EQ(page->LocalBox(0)->isVisible(), c.rights);
    EXPECT_EQ(page->RemoteBox(4)->isVisible(), c.rights);
    EXPECT_EQ(page->findChild<QWidget*>("617")->isVisible(), c.rights);
    EXPECT_EQ(page->findChild<QWidget*>("618")->isVisible(), c.rights);
    for (int preview : {1, 0, 1}) {
      page->PreviewSwitchList()->setCurrentIndex(preview);
      for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(page->ChannelBox(ch)->isVisible(), preview == 1 && ch < c.boxes) << ch;
    }
  }
}

// A device that leaves a free slot between users: each entry addresses its
// own slot.
TEST_F(DvrUsersTest, FreeSlotBetweenUsers) {
  DvrUnderTest dvr;
  const Bytes table = Table({{0, "Admin", "802214", 0x1FF, 0x1F}, {2, "night", "4242", 0x2, 0x1}});
  StoreUsers(dvr, table);
  auto page = MakePage(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  ASSERT_EQ(page->UserList()->count(), 2);
  page->PreviewSwitchList()->setCurrentIndex(0);  // no live-view write
  Select(*page, "night");
  EXPECT_EQ(page->SelectedSlot(), 2);
  EXPECT_TRUE(page->LocalBox(1)->isChecked());
  EXPECT_FALSE(page->LocalBox(0)->isChecked());
  page->LocalBox(0)->setChecked(true);
  Begin(dvr);
  ClickButton(page->SetRightsButton());
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kModify, kFlash, kUsers, kPreview}));
  Bytes want = table;
  want[128 + 8] = 0x3;
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
}

// ---- the user manager

// Adding: each answer of the device; the request holds the name and the
// password and nothing after them.
TEST_F(DvrUsersTest, ManagerAddAnswers) {
  struct Case {
    const char* name;
    std::optional<std::string> code;  // scripted Return-Code, else the device's own
    const char* message;
    bool flash;
  };
  const Case cases[] = {
      {"cam7", std::nullopt, "IDS_MSGSUCCESSFULLYADDED", true},
      {"guest", std::nullopt, "IDS_MSGUSEREXIST", false},
      {"cam8", "0", "IDS_MSGUSERENOUGH", false},
      {"cam8", "1", "IDS_MSGUSEREXIST", false},
      {"cam8", "2", "IDS_MSGPSWEMPTY", false},
      {"cam8", "0xFFFFFFFF", "IDS_MSGSAVEFAILED", false},
      {"cam8", "7", "IDS_MSGSUCCESSFULLYADDED", true},
  };
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kUsers);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.code.value_or("device"));
    StoreUsers(dvr, seeded);
    auto dlg = MakeManager(dvr.session);
    CUserManagerPanel* panel = dlg->Panel();
    EXPECT_TRUE(panel->UserBox(1)->isVisible());
    EXPECT_EQ(panel->UserBox(1)->text(), "guest");
    EXPECT_FALSE(panel->UserBox(2)->isVisible());
    panel->NameEdit()->setText(c.name);
    panel->PasswordEdit()->setText("3141");
    panel->ConfirmEdit()->setText("3141");
    Begin(dvr);
    if (c.code) dvr.sim->mctp().PushScript({.return_code = *c.code});
    ClickButton(panel->AddUserButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
    std::vector<std::string> want = {kAdd};
    if (c.flash) want.insert(want.end(), {kFlash, kUsers});
    EXPECT_EQ(RpcMethods(dvr), want);
    EXPECT_EQ(dlg->ChangedUsers(), c.flash);
    Bytes request(728, 0);
    PutFieldText(request, 1, 9, c.name);
    PutFieldText(request, 10, 7, "3141");
    EXPECT_EQ(Sent(dvr, kAdd), request);
  }
  // The device's own add went into slot 2, shown after the refresh.
  StoreUsers(dvr, seeded);
  auto dlg = MakeManager(dvr.session);
  dlg->Panel()->NameEdit()->setText("cam7");
  dlg->Panel()->PasswordEdit()->setText("3141");
  dlg->Panel()->ConfirmEdit()->setText("3141");
  ClickButton(dlg->Panel()->AddUserButton());
  EXPECT_TRUE(dlg->Panel()->UserBox(2)->isVisible());
  EXPECT_EQ(dlg->Panel()->UserBox(2)->text(), "cam7");
  EXPECT_TRUE(dlg->Panel()->NameEdit()->text().isEmpty());
  Bytes want = seeded;
  PutFieldText(want, 18, 9, "cam7");
  PutFieldText(want, 72 + 14, 7, "3141");
  EXPECT_EQ(StoredRecord(dvr, kUsers), want);
}

// What the dialog refuses before sending anything.
TEST_F(DvrUsersTest, ManagerChecksBeforeSending) {
  DvrUnderTest dvr;
  auto dlg = MakeManager(dvr.session);
  CUserManagerPanel* panel = dlg->Panel();
  struct Case {
    QString name;
    const char *password, *confirm;
    std::vector<QString> messages;
  };
  const Case cases[] = {
      {"", "1", "1", {}},
      {"cam9", "1", "2", {"IDS_MSGNOMATCHING"}},
      {"cam9", "", "", {"IDS_MSGPSWEMPTY"}},
      {QString(5, QChar(0x4E3B)), "1", "1", {"IDS_INVALIDPARA"}},  // 10 bytes in the device's code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    panel->NameEdit()->setText(c.name);
    panel->PasswordEdit()->setText(c.password);
    panel->ConfirmEdit()->setText(c.confirm);
    Begin(dvr);
    ClickButton(panel->AddUserButton());
    EXPECT_EQ(MessageTexts(messages_), c.messages);
    EXPECT_TRUE(RpcMethods(dvr).empty());
  }
  // Eight users: no free slot, nothing sent.
  std::vector<User> eight;
  for (int s = 0; s < 8; ++s) eight.push_back({s, s == 0 ? "Admin" : "u" + std::to_string(s), "1"});
  StoreUsers(dvr, Table(eight));
  ClickButton(panel->RefreshUsersButton());
  panel->NameEdit()->setText("cam9");
  panel->PasswordEdit()->setText("1");
  panel->ConfirmEdit()->setText("1");
  Begin(dvr);
  ClickButton(panel->AddUserButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGUSERENOUGH"});
  EXPECT_TRUE(RpcMethods(dvr).empty());
}

// Deleting the users of slots 1 and 7 sends mask 0x82 with the table; the
// device moves the others up.
TEST_F(DvrUsersTest, ManagerDeletesTheCheckedSlots) {
  DvrUnderTest dvr;
  std::vector<User> eight;
  for (int s = 0; s < 8; ++s)
    eight.push_back({s, s == 0 ? "Admin" : "u" + std::to_string(s), std::to_string(s)});
  const Bytes table = Table(eight);
  StoreUsers(dvr, table);
  auto dlg = MakeManager(dvr.session);
  CUserManagerPanel* panel = dlg->Panel();
  Begin(dvr);
  ClickButton(panel->DeleteUsersButton());  // nothing checked: nothing sent
  EXPECT_TRUE(RpcMethods(dvr).empty());
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(panel->UserBox(s)->text().toStdString(), "u" + std::to_string(s));
  panel->UserBox(1)->setChecked(true);
  panel->UserBox(7)->setChecked(true);
  ClickButton(panel->DeleteUsersButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGDELSUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kDel, kFlash, kUsers}));
  const Bytes sent = Sent(dvr, kDel);
  ASSERT_EQ(sent.size(), 248u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 240), table);
  EXPECT_EQ(Get32(sent, 240), 0x82u);
  std::vector<User> left;
  for (int s : {0, 2, 3, 4, 5, 6})
    left.push_back(
        {static_cast<int>(left.size()), s == 0 ? "Admin" : "u" + std::to_string(s), std::to_string(s)});
  EXPECT_EQ(StoredRecord(dvr, kUsers), Table(left));
  EXPECT_TRUE(panel->UserBox(5)->isVisible());
  EXPECT_FALSE(panel->UserBox(6)->isVisible());
  EXPECT_FALSE(panel->UserBox(1)->isChecked());

  // Any refusal says so, and nothing is stored.
  for (const char* code : {"-1", "4"}) {
    panel->UserBox(1)->setChecked(true);
    Begin(dvr);
    dvr.sim->mctp().PushScript({.return_code = code});
    ClickButton(panel->DeleteUsersButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGDELERROR"});
    EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{kDel});
  }
}

// The switch off leaves only Refresh; a failed read disables add and
// delete ("erro,get" for the device's result 1).
TEST_F(DvrUsersTest, ManagerSwitchOffAndFailedReads) {
  DvrUnderTest dvr;
  StoreUsers(dvr, Table({{0, "Admin", "1", 0x1FF, 0x1F}, {1, "guest", "2"}}, 0));
  auto dlg = MakeManager(dvr.session);
  CUserManagerPanel* panel = dlg->Panel();
  for (QWidget* w :
       std::initializer_list<QWidget*>{panel->NameEdit(), panel->PasswordEdit(), panel->ConfirmEdit(),
                                       panel->UserBox(1), panel->AddUserButton(), panel->DeleteUsersButton()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(panel->RefreshUsersButton()->isEnabled());

  StoreUsers(dvr, Table({{0, "Admin", "1", 0x1FF, 0x1F}, {1, "guest", "2"}}, 1));
  struct Case {
    dvrsim::MctpSimScript script;
    QString message;
  };
  const Case cases[] = {{{.return_code = "1"}, "erro,get"}, {{.status = 500}, "IDS_MSGREFRESHFAILED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    ClickButton(panel->RefreshUsersButton());
    EXPECT_TRUE(panel->AddUserButton()->isEnabled());
    Begin(dvr);
    dvr.sim->mctp().PushScript(c.script);
    ClickButton(panel->RefreshUsersButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
    EXPECT_FALSE(panel->UserBox(1)->isVisible());
    EXPECT_FALSE(panel->AddUserButton()->isEnabled());
    EXPECT_FALSE(panel->DeleteUsersButton()->isEnabled());
  }
  // Enter and Escape do not close it.
  QTest::keyClick(panel->NameEdit(), Qt::Key_Escape);
  QTest::keyClick(dlg.get(), Qt::Key_Return);
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(DvrUsersTest, ManagerSendsTheScrambledPassword) {
  DvrUnderTest dvr;
  dvr.session->SetPasswordScrambled(true);
  auto dlg = MakeManager(dvr.session, {"zq81x", 0x90});
  dlg->Panel()->NameEdit()->setText("cam7");
  dlg->Panel()->PasswordEdit()->setText("3141");
  dlg->Panel()->ConfirmEdit()->setText("3141");
  ClickButton(dlg->Panel()->AddUserButton());
  const std::string scrambled = PasswordDEcoder(0x90).Encode("3141", "zq81x");
  Bytes field(7, 0);
  std::copy(scrambled.begin(), scrambled.end() - 1, field.begin());
  const Bytes sent = Sent(dvr, kAdd);
  ASSERT_EQ(sent.size(), 728u);
  EXPECT_EQ(Bytes(sent.begin() + 10, sent.begin() + 17), field);
}

// The page's button runs the manager modally; after an add the page shows
// the new user. The passwords typed on the way appear in no output: not on
// standard output or error, not in the operation log, not in the
// simulator's request log.
TEST_F(DvrUsersTest, ManagerFromThePageAndNoPasswordInAnyOutput) {
  const std::string folder = "/tmp/dvr_users_test_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  const std::string rpc_log = folder + "rpc.txt";
  FakeOperator op{"Admin", 0x3FF, folder};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    DvrUnderTest dvr(10, 4, [&](dvrsim::DvrSimConfig& c) { c.rpc_log = rpc_log; });
    CDlgPasswordPri page(config::PageContext{&op, &worker_, {}});
    page.resize(700, 500);
    page.SetSession(dvr.session);
    page.show();
    ASSERT_EQ(page.LoadParams(), 0);
    OnModal([](QWidget* w) { return qobject_cast<CDlgUserManager*>(w) != nullptr; },
            [](QWidget* w) {
              auto* panel = static_cast<CDlgUserManager*>(w)->Panel();
              panel->NameEdit()->setText("cam7");
              panel->PasswordEdit()->setText("739164");
              panel->ConfirmEdit()->setText("739164");
              ClickButton(panel->AddUserButton());
              w->close();
            });
    ClickButton(page.UserManagerButton());
    EXPECT_EQ(page.UserList()->count(), 3);
    EXPECT_EQ(page.UserList()->itemText(2), "cam7");
    Select(page, "cam7");
    page.OldPasswordEdit()->setText("739164");
    page.NewPasswordEdit()->setText("582047");
    page.ConfirmEdit()->setText("582047");
    ClickButton(page.ModifyPasswordButton());
    EXPECT_EQ(MessageTexts(messages_).back(), "IDS_MSGMODIFYSUCCESSFULLY");
  }
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  std::string logs;
  for (const auto& e : std::filesystem::directory_iterator(folder)) logs += ReadText(e.path().string());
  EXPECT_NE(logs.find("QZ_ZOPT_SYS_USERMNG_AddUser"), std::string::npos);
  for (const std::string secret : {"739164", "582047", "802214"}) {
    std::string hex;
    for (char ch : secret) hex += "3" + std::string(1, ch);
    for (const std::string& text : {out, logs}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
      EXPECT_EQ(text.find(hex), std::string::npos) << hex;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace palomer::test
