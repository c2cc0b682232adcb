// The whole run of the program in this process: first start, login, main
// window, close; and a cancelled login.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <gtest/gtest.h>

#include "core/base/ado_interface.h"
#include "core/users/first_admin_dialog.h"
#include "core/users/login_dialog.h"
#include "core/main_window/main_window.h"
#include "../gui/gui_fixture.h"

namespace palomer {
namespace {

using palomer::test::En;
using palomer::test::OnModal;

// qobject_cast gives null for a widget of another class, so these two predicates keep the answers
// to the login and first-admin dialogs apart.
bool IsLogin(QWidget* w) { return qobject_cast<CDlgUserLogin*>(w) != nullptr; }
bool IsFirstAdmin(QWidget* w) { return qobject_cast<CDlgFirstAdmin*>(w) != nullptr; }

// Call it before InitInstance, which does not return while the dialog waits. Both fields get the
// same text, so the password and its repetition agree.
void AnswerFirstAdmin(const char* password) {
  OnModal(IsFirstAdmin, [password](QWidget* w) {
    auto* d = qobject_cast<CDlgFirstAdmin*>(w);
    d->PasswordEdit()->setText(password);
    d->RepeatEdit()->setText(password);
    d->OnConfirm();
  });
}

void LogIn(const char* name, const char* password) {
  OnModal(IsLogin, [name, password](QWidget* w) {
    auto* d = qobject_cast<CDlgUserLogin*>(w);
    d->UserEdit()->setText(name);
    d->PasswordEdit()->setText(password);
    d->OnLogin();
  });
}

// Closes the main window once it is up, noting that it was shown.
void CloseMainWhenShown(CBrenvikApp* app, bool* shown) {
  // Polling is needed because the caller is held inside InitInstance from the first dialog until
  // the main window closes; only the event loop can run code in between.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [app, shown, timer] {
    CBrenvikDlg* main = app->MainWindow();
    // While the dialogs are still open the window may be null or hidden; the next tick, 20 ms
    // later, looks again.
    if (!main || !main->isVisible()) return;
    *shown = true;
    // Stopped before OnClose, so that a tick arriving while the window closes cannot close it a
    // second time. The deletion is deferred because this lambda runs from the timer's own signal.
    timer->stop();
    timer->deleteLater();
    main->OnClose();
  });
  timer->start(20);
}

TEST(StartUp, FirstStartLoginAndCloseWriteTheirLinesInOrder) {
  const auto folders = palomer::test::RunFolders("startup_login_close");
  palomer::test::MessageRecorder messages;
  AnswerFirstAdmin("pw-1-first");
  LogIn("admin", "pw-1-first");
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  // Returns only after the main window has closed, so both dialog answers and the timer must be in
  // place before this call.
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(app.Database(), nullptr);  // closed on the way out
  const std::string log = palomer::test::ReadText(folders.data + "log.txt");
  // A log entry reads [action]{source}<user> and ends in two carriage returns and one line feed;
  // the search compares these bytes exactly.
  const std::string login = "[" + En("IDS_USER_LOGIN").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                            "}<admin>\r\r\n";
  const std::string exit = "[" + En("IDS_SYSTEM_EXIT").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                           "}<admin>\r\r\n";
  const auto at_login = log.find(login), at_exit = log.find(exit);
  ASSERT_NE(at_login, std::string::npos) << log;
  ASSERT_NE(at_exit, std::string::npos) << log;
  EXPECT_LT(at_login, at_exit);
  // Each entry holds one line feed, so a count of 2 means login and exit are the only entries:
  // creating the first administrator adds none.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  // list.dat is written even though nothing changed; the folders exist.
  EXPECT_FALSE(palomer::test::ReadText(folders.data + "list.dat").empty());
  EXPECT_FALSE(palomer::test::ReadText(folders.config + "palomer.ini").empty());
  // The stored password is a hash.
  CADOInterface db;
  ASSERT_TRUE(db.Open(folders.data + "MapDB.db"));
  QSqlQuery q(db.GetConnection());
  ASSERT_TRUE(q.exec(R"(SELECT "PASSWORD" FROM "UserList")"));
  ASSERT_TRUE(q.next());
  // An index of -1 means the typed password occurs nowhere in the stored value, not even as a part
  // of it; the prefix checked next names the hash scheme.
  EXPECT_EQ(q.value(0).toString().indexOf(QStringLiteral("pw-1-first")), -1);
  EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
}

TEST(StartUp, CancelledLoginWritesNothingAndShowsNoMainWindow) {
  const auto folders = palomer::test::RunFolders("startup_cancel");
  palomer::test::MessageRecorder messages;
  setenv("PALOMER_ADMIN_PASSWORD", "given", 1);  // a scripted first start
  // Only the login gets an answer here, because the password in the environment takes the place of
  // the first-admin dialog.
  OnModal(IsLogin, [](QWidget* w) { qobject_cast<CDlgUserLogin*>(w)->OnCancel(); });
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  // A cancelled login returns 0 just as a full run does, so the hidden window and the empty files
  // have to tell the two apart.
  EXPECT_EQ(app.InitInstance(), 0);
  // The environment belongs to the whole test process; left set, the variable would also reach the
  // next test, which needs the first-admin dialog to appear.
  unsetenv("PALOMER_ADMIN_PASSWORD");
  EXPECT_FALSE(shown);
  EXPECT_EQ(app.Database(), nullptr);
  EXPECT_TRUE(palomer::test::ReadText(folders.data + "log.txt").empty());
  EXPECT_TRUE(palomer::test::ReadText(folders.data + "list.dat").empty());
  // The scripted password took effect.
  CADOInterface db;
  ASSERT_TRUE(db.Open(folders.data + "MapDB.db"));
  EXPECT_TRUE(UserStore(&db, 1000).CheckUser("Admin", "given"));
}

// No answer is prepared for a login dialog, so rejecting the first-admin dialog has to end the run
// before any login is asked for.
TEST(StartUp, CancelledFirstStartEndsTheProgram) {
  const auto folders = palomer::test::RunFolders("startup_first_cancel");
  palomer::test::MessageRecorder messages;
  OnModal(IsFirstAdmin, [](QWidget* w) { qobject_cast<CDlgFirstAdmin*>(w)->reject(); });
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(palomer::test::ReadText(folders.data + "log.txt").empty());
}

}  // namespace
}  // namespace palomer
