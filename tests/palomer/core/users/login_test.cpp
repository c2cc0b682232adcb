/*
 * Drives the login, password change and first administrator dialogs as an operator would, filling
 * their fields and confirming, then compares the message, the dialog's result and the stored
 * users. The dialogs work through the same UserStore that the tests question afterwards, so a
 * refusal can be shown to have left the passwords alone. Each test has a scratch database in which
 * Admin and o'brien already have passwords, and a profile path for the remembered name. Expected
 * texts come from the same English lookup that the fixture installs for the dialogs.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base_services/ado_interface.h"
#include "core/users/first_admin_dialog.h"
#include "base_services/lang_texts.h"
#include "core/users/login_dialog.h"
#include "core/users/modify_pwd_dialog.h"
#include "../gui/gui_fixture.h"
#include "ini/ini_profile.h"
#include "support/fixtures.h"
#include "ui/style_button.h"
#include "ui/ui_texts.h"

namespace palomer {
namespace {

using palomer::test::En;

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the folder keeps two tests from sharing a database. The first
    // administrator password can be set only once in a database, so a shared one would fail the
    // assertion below.
    dir_ = palomer::test::ScratchDir(std::string("login_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(db_.Open(dir_ + "/MapDB.db"));
    ASSERT_TRUE(users_.SetFirstAdminPassword("adminpw"));
    // The quotes in both name and password exercise literal matching. Rights 0x5 and type 1 differ
    // from Admin's 0x3FF and 0, so a login shows which row it read. AddUser takes the
    // four-character password; the six-character rule is met only in the dialogs.
    ASSERT_EQ(users_.AddUser("o'brien", "it's", 0x5, 1), UserStore::AddResult::kAdded);
    profile_ = dir_ + "/config/palomer.ini";
    palomer::ui::SetTextLookup([](const QString& key) { return En(key.toUtf8().constData()); });
  }
  // The lookup is set for the whole program, not for this fixture, so it has to be taken back
  // here.
  void TearDown() override { palomer::ui::SetTextLookup(nullptr); }
  std::string LastUser() {
    char buf[128];
    platform::ini::GetPrivateProfileString("CMSSECTION", "LASTUSER", "<none>", buf, sizeof(buf), profile_);
    return buf;
  }

  std::string dir_;
  // Declared before users_, which keeps a pointer to it: the store is then built after the
  // database and destroyed before it.
  CADOInterface db_;
  UserStore users_{&db_, 1000};
  std::string profile_;
  palomer::test::MessageRecorder messages_;
};

TEST_F(Login, EmptyWrongThenRightAndTheNameIsRemembered) {
  tagUSERINFO user;
  CDlgUserLogin dlg(users_, &user, profile_);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Palomer"));
  EXPECT_TRUE(dlg.UserEdit()->text().isEmpty());
  EXPECT_TRUE(dlg.RememberBox()->isChecked());
  EXPECT_EQ(dlg.UserEdit()->maxLength(), 127);
  EXPECT_EQ(dlg.LoginButton()->text(), En("IDS_OK"));
  EXPECT_EQ(dlg.ModifyButton()->text(), En("IDS_MODIFYPWD"));
  EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);

  const struct {
    const char* name;
    const char* password;
    const char* message;
  } refused[] = {
      {"", "", "IDS_USERANDPWDNOTNULL"},          {"Admin", "", "IDS_USERANDPWDNOTNULL"},
      {"", "adminpw", "IDS_USERANDPWDNOTNULL"},   {"Admin", "wrong", "IDS_INPUTPARAMINVALID"},
      {"Nobody", "adminpw", "IDS_INPUTPARAMINVALID"}, {"Admin", "ADMINPW", "IDS_INPUTPARAMINVALID"},
      {"Admin ", "adminpw", "IDS_INPUTPARAMINVALID"},  // typed as is, no trimming
  };
  for (const auto& r : refused) {
    // Cleared for each attempt, so that a count of one proves this attempt gave exactly one
    // message.
    messages_.seen.clear();
    dlg.UserEdit()->setText(r.name);
    dlg.PasswordEdit()->setText(r.password);
    dlg.OnLogin();
    ASSERT_EQ(messages_.seen.size(), 1u) << r.name << "/" << r.password;
    EXPECT_EQ(messages_.seen[0].text, En(r.message));
    EXPECT_TRUE(dlg.isVisible());  // tries again without limit
  }
  // Refused logins write no name, although the remember box was checked all along.
  EXPECT_EQ(LastUser(), "<none>");
  // The letter case differs from the stored Admin. The login succeeds, and both the user record
  // and the profile keep the name as typed.
  dlg.UserEdit()->setText("aDmIn");
  dlg.PasswordEdit()->setText("adminpw");
  dlg.OnLogin();
  EXPECT_EQ(dlg.result(), CDlgUserLogin::kIdOk);
  EXPECT_STREQ(user.USERNAME, "aDmIn");
  EXPECT_EQ(user.AUTH, 0x3FF);
  EXPECT_EQ(user.TYPE, 0);
  EXPECT_STREQ(user.PASSWORD, "");
  EXPECT_EQ(LastUser(), "aDmIn");

  // The next start shows the remembered name.
  tagUSERINFO next;
  CDlgUserLogin again(users_, &next, profile_);
  EXPECT_EQ(again.UserEdit()->text(), QStringLiteral("aDmIn"));
  // Logging in with the box cleared forgets the name; the box is checked again next time.
  again.RememberBox()->setChecked(false);
  // Only the password is typed: the name was already filled in from the profile.
  again.PasswordEdit()->setText("adminpw");
  again.OnLogin();
  EXPECT_EQ(again.result(), CDlgUserLogin::kIdOk);
  EXPECT_EQ(LastUser(), "");
  CDlgUserLogin third(users_, &next, profile_);
  EXPECT_TRUE(third.UserEdit()->text().isEmpty());
  EXPECT_TRUE(third.RememberBox()->isChecked());
}

TEST_F(Login, QuotesAreMatchedLiterallyAndKeysBehave) {
  tagUSERINFO user;
  CDlgUserLogin dlg(users_, &user, profile_);
  dlg.show();
  dlg.UserEdit()->setText("o'brien");
  // Pasted into an SQL condition, this text would close the string and make the condition true for
  // any row. It has to fail as an ordinary wrong password.
  dlg.PasswordEdit()->setText("' OR '1'='1");
  dlg.OnLogin();
  EXPECT_EQ(messages_.seen.back().text, En("IDS_INPUTPARAMINVALID"));
  // Escape is swallowed.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  // A plain QDialog closes on Escape, so this holds only while the login dialog handles the key
  // itself.
  EXPECT_TRUE(dlg.isVisible());
  // Enter logs in.
  dlg.PasswordEdit()->setText("it's");
  QTest::keyClick(dlg.PasswordEdit(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), CDlgUserLogin::kIdOk);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(user.AUTH, 0x5);
  EXPECT_EQ(user.TYPE, 1);
  // Cancel ends with 2.
  CDlgUserLogin other(users_, &user, profile_);
  other.show();
  QTest::mouseClick(other.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(other.result(), CDlgUserLogin::kIdCancel);
}

TEST_F(Login, PasswordChangeDialog) {
  CDlgModifyPwd dlg(users_);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), En("IDS_MODIFYPWD"));
  // Runs one attempt on the same dialog. The recorder is emptied first, so what it holds
  // afterwards belongs to this attempt.
  auto fill = [&](const char* name, const char* old_pw, const char* new_pw, const char* repeat) {
    messages_.seen.clear();
    dlg.UserEdit()->setText(name);
    dlg.OldEdit()->setText(old_pw);
    dlg.NewEdit()->setText(new_pw);
    dlg.RepeatEdit()->setText(repeat);
    dlg.OnConfirm();
  };
  struct Refusal {
    const char *name, *old_pw, *new_pw, *repeat, *message;
  };
  // Each row breaks one rule and keeps the others. The short passwords, for example, come with the
  // right old password and a matching repetition, so only their length can refuse them.
  const Refusal refusals[] = {
      {"Admin", "adminpw", "", "", "IDS_USERANDPWDNOTNULL"},
      {"Admin", "wrong", "abcdef", "abcdef", "IDS_INPUTPARAMINVALID"},
      {"Admin", "adminpw", "abcdef", "ABCDEF",
       "IDS_INPUTPARAMINVALID"},  // the repetition's letter case counts
      // Every user's new password has at least six characters.
      {"Admin", "adminpw", "abc", "abc", "IDS_PASSWORD_TOO_SHORT"},
      {"o'brien", "it's", "12345", "12345", "IDS_PASSWORD_TOO_SHORT"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::string(r.name) + " " + r.new_pw);
    fill(r.name, r.old_pw, r.new_pw, r.repeat);
    ASSERT_EQ(messages_.seen.size(), 1u);
    EXPECT_EQ(messages_.seen.at(0).text, En(r.message));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(users_.CheckUser("Admin", "adminpw"));
  EXPECT_TRUE(users_.CheckUser("o'brien", "it's"));
  // Exactly six characters, the shortest length allowed, with a quote among them. The name in
  // capitals still finds Admin.
  fill("ADMIN", "adminpw", "n3w'pw", "n3w'pw");
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(users_.CheckUser("Admin", "n3w'pw"));
  EXPECT_FALSE(users_.CheckUser("Admin", "adminpw"));
  EXPECT_TRUE(users_.CheckUser("o'brien", "it's"));  // the other user is untouched
}

TEST_F(Login, FirstAdministratorPassword) {
  // A database of its own, because the fixture's Admin already has a password. A newly opened one
  // holds an Admin without any.
  CADOInterface fresh;
  ASSERT_TRUE(fresh.Open(dir_ + "/fresh.db"));
  UserStore users(&fresh, 1000);
  ASSERT_TRUE(users.AdminNeedsPassword());
  CDlgFirstAdmin dlg(users);
  dlg.show();
  dlg.PasswordEdit()->setText("one");
  dlg.RepeatEdit()->setText("two");
  // Both entries are also too short, yet the mismatch is what gets told: the dialog compares them
  // before it looks at the length.
  dlg.OnConfirm();
  EXPECT_EQ(messages_.seen.back().text, En("IDS_MSGMATCHERRORADMIN"));
  dlg.RepeatEdit()->clear();
  // "one" against an empty repetition is a mismatch too, but the empty field is told first.
  dlg.OnConfirm();
  EXPECT_EQ(messages_.seen.back().text, En("IDS_USERANDPWDNOTNULL"));
  EXPECT_TRUE(users.AdminNeedsPassword());
  // Matching but shorter than six characters: refused with the rule.
  for (const char* short_one : {"one", "a", "12345"}) {
    dlg.PasswordEdit()->setText(short_one);
    dlg.RepeatEdit()->setText(short_one);
    dlg.OnConfirm();
    EXPECT_EQ(messages_.seen.back().text, En("IDS_ADMIN_PASSWORD_TOO_SHORT")) << short_one;
    EXPECT_NE(dlg.result(), QDialog::Accepted) << short_one;
    EXPECT_TRUE(users.AdminNeedsPassword()) << short_one;
  }
  // One character more than the refused "12345", so the limit lies exactly at six.
  dlg.PasswordEdit()->setText("123456");
  dlg.RepeatEdit()->setText("123456");
  dlg.OnConfirm();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(users.AdminNeedsPassword());
  EXPECT_TRUE(users.CheckUser("Admin", "123456"));
}

}  // namespace
}  // namespace palomer
