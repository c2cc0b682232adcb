// The whole run of the program in this process: first start, login, main
// window, close; a cancelled login; spoiled state files and a data folder
// another program holds.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "core/area_list/config_files.h"
#include "base_services/ado_interface.h"
#include "base_services/data_folder.h"
#include "base_services/data_folder_lock.h"
#include "base_services/drive_space.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_file.h"
#include "core/users/first_admin_dialog.h"
#include "core/users/login_dialog.h"
#include "frame/main_window/main_window.h"
#include "../../base_services/file_override.h"
#include "../../base_services/state_file_fixture.h"
#include "../../core/gui/gui_fixture.h"

namespace palomer {
namespace {

using palomer::test::En;
using palomer::test::OnModal;

// The two predicates tell the program's startup dialogs apart by type. OnModal takes them to pick
// the dialog an answer is meant for, and the refused-database test uses them to spot a dialog that
// should not be there.
bool IsLogin(QWidget* w) { return qobject_cast<CDlgUserLogin*>(w) != nullptr; }
bool IsFirstAdmin(QWidget* w) { return qobject_cast<CDlgFirstAdmin*>(w) != nullptr; }

// Has to be called before InitInstance, which blocks inside the dialog's own event loop, so the
// answer must already be waiting. The lambda keeps the bare pointer, so the password text must
// live until the dialog appears; string literals do.
void AnswerFirstAdmin(const char* password) {
  OnModal(IsFirstAdmin, [password](QWidget* w) {
    auto* d = qobject_cast<CDlgFirstAdmin*>(w);
    d->PasswordEdit()->setText(password);
    d->RepeatEdit()->setText(password);
    d->OnConfirm();
  });
}

// Types the name exactly as given, and the log lines carry that spelling: the first test expects
// <admin>, while the device list test types Admin and expects <Admin>. Like AnswerFirstAdmin, it
// must be set up before InitInstance.
void LogIn(const char* name, const char* password) {
  OnModal(IsLogin, [name, password](QWidget* w) {
    auto* d = qobject_cast<CDlgUserLogin*>(w);
    d->UserEdit()->setText(name);
    d->PasswordEdit()->setText(password);
    d->OnLogin();
  });
}

// Closes the main window once it is up, noting that it was shown (and
// letting `look` see it first).
void CloseMainWhenShown(CBrenvikApp* app, bool* shown, std::function<void(CBrenvikDlg&)> look = nullptr) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [app, shown, timer, look] {
    CBrenvikDlg* main = app->MainWindow();
    // Ticks during the first-start and login dialogs end here: the window does not exist yet, or
    // exists but is still hidden.
    if (!main || !main->isVisible()) return;
    *shown = true;
    // Runs before OnClose, while the window and the lists it holds can still be read.
    if (look) look(*main);
    // Stopped before OnClose, so that a further tick cannot close the window a second time if
    // closing runs events. The timer is inside its own timeout signal here, hence deleteLater and
    // not delete.
    timer->stop();
    timer->deleteLater();
    main->OnClose();
  });
  // Ticks every 20 ms until the window is visible.
  timer->start(20);
}

// Queues both dialog answers and the closing timer first, then lets InitInstance run from first
// start to exit. The results are read from the files it left behind.
TEST(StartUp, FirstStartLoginAndCloseWriteTheirLinesInOrder) {
  const auto folders = palomer::test::RunFolders("startup_login_close");
  palomer::test::MessageRecorder messages;
  AnswerFirstAdmin("pw-1-first");
  LogIn("admin", "pw-1-first");
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  EXPECT_EQ(app.InitInstance(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(app.Database(), nullptr);  // closed on the way out
  const std::string log = palomer::test::ReadText(folders.data + "log.txt");
  // A log line has the form [what]{object}<user> and ends in two carriage returns and one line
  // feed. The texts come from the English string table, so the test follows the wording there.
  const std::string login = "[" + En("IDS_USER_LOGIN").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                            "}<admin>\r\r\n";
  const std::string exit = "[" + En("IDS_SYSTEM_EXIT").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                           "}<admin>\r\r\n";
  const auto at_login = log.find(login), at_exit = log.find(exit);
  ASSERT_NE(at_login, std::string::npos) << log;
  ASSERT_NE(at_exit, std::string::npos) << log;
  EXPECT_LT(at_login, at_exit);
  // Each line ends in a single line feed, so a count of 2 means that login and exit were logged
  // and nothing else.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  // list.dat is written even though nothing changed; the folders exist.
  EXPECT_FALSE(palomer::test::ReadText(folders.data + "list.dat").empty());
  EXPECT_FALSE(palomer::test::ReadText(folders.config + "palomer.ini").empty());
  // The stored password is a hash.
  CADOInterface db;
  // A fresh connection reads what reached the disk; the program's own was closed by the end of
  // InitInstance.
  ASSERT_TRUE(db.Open(folders.data + "MapDB.db"));
  QSqlQuery q(db.GetConnection());
  ASSERT_TRUE(q.exec(R"(SELECT "PASSWORD" FROM "UserList")"));
  ASSERT_TRUE(q.next());
  // Searches the whole stored value, so the plain password may not appear even as a part of it.
  EXPECT_EQ(q.value(0).toString().indexOf(QStringLiteral("pw-1-first")), -1);
  EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
}

TEST(StartUp, CancelledLoginWritesNothingAndShowsNoMainWindow) {
  const auto folders = palomer::test::RunFolders("startup_cancel");
  palomer::test::MessageRecorder messages;
  // With this variable set, the first start takes the password from it and opens no dialog, so no
  // answer for one is queued. It applies to the whole process and is unset after the run, or later
  // tests that expect the first-start dialog would not get it.
  setenv("PALOMER_ADMIN_PASSWORD", "given", 1);  // a scripted first start
  OnModal(IsLogin, [](QWidget* w) { qobject_cast<CDlgUserLogin*>(w)->OnCancel(); });
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  // Cancelling the login is an ordinary end of the program: the exit code is 0, unlike the refused
  // database (not 0) and the folder in use (1).
  EXPECT_EQ(app.InitInstance(), 0);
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

// Here the first-start dialog itself is rejected. No login answer is queued, because the start
// must end before the login dialog opens.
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

using palomer::test::WriteBytes;

// The files of a folder whose names begin with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  // rfind with position 0 can match only at the very start of the name, which makes it a prefix
  // test.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

// When a file was last written, as the program's messages show it.
std::string SavedAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "(missing)";
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// One area with one device of `channels` channels, no window showing any.
std::string DeviceListBytes(int channels) {
  DeviceLists l;
  auto a = std::make_unique<_GroupInfo>();
  a->id = 0;
  le::SetText(a->name, "Site");
  l.areas.push_back(std::move(a));
  auto d = std::make_unique<_devInfo>();
  d->id = 0;
  d->area_id = 0;
  le::SetText(d->name, "Gate");
  // The count is stored in one byte, so `channels` must not exceed 255; the tests use 2 and 4.
  d->channel_count = static_cast<std::uint8_t>(channels);
  l.devices.push_back(std::move(d));
  for (int i = 0; i < channels; ++i) {
    auto c = std::make_unique<_ChnlInfo>();
    c->id = i;
    c->channel = static_cast<std::uint8_t>(i);
    // Channel numbers start at 0 but names at 1: i = 0 gives Gate_Ch01 and i = 3 gives Gate_Ch04.
    le::SetText(c->name, "Gate_Ch0" + std::to_string(i + 1));
    l.channels.push_back(std::move(c));
  }
  // Channel ids start at 0, so 0 would name the first channel; -1 marks a window that shows none.
  for (auto& w : l.windows) w.channel_id = -1;
  return SerializeDeviceList(l);
}

TEST(StartUp, ADamagedDatabaseIsMovedAsideAndTheAdministratorChosenAgain) {
  const struct {
    const char* name;
    // 3000 bytes keep the beginning of a database, and the engine reports that damage in its own
    // words, which are not pinned. 0 bytes leave nothing to parse, and the program's own wording
    // is checked.
    std::uintmax_t size;  // what is left of the file
    const char* damage;   // the words for it, when the engine's own are not meant
  } cases[] = {
      {"cut in half", 3000, nullptr},
      {"emptied", 0, "the file is empty"},
  };
  for (const auto& c : cases) {
    const auto folders = palomer::test::RunFolders("startup_damaged_db");
    ASSERT_TRUE(MakeFolders(folders.data));
    {
      // The block ends this connection before the file is cut, so the database is complete on disk
      // and no longer held by the test.
      CADOInterface db;
      ASSERT_TRUE(db.Open(folders.data + "MapDB.db"));
      // Differs from the password chosen later, so the closing CheckUser can succeed only against
      // the newly made database.
      ASSERT_TRUE(UserStore(&db, 1000).SetFirstAdminPassword("old-password"));
    }
    std::filesystem::resize_file(folders.data + "MapDB.db", c.size);
    // Read after the cut: the file set aside must match the damaged bytes, not the original ones.
    const std::string spoiled = palomer::test::ReadText(folders.data + "MapDB.db");
    WriteBytes(folders.data + "config.dat", std::string(788, '\0'));

    palomer::test::MessageRecorder messages;
    // A value the check for 1 cannot accept, so the test fails if the first-start dialog never
    // opens.
    std::size_t messages_before_first_admin = 99;
    OnModal(IsFirstAdmin, [&](QWidget* w) {
      // Sampled while the dialog is open. A count of 1 proves that the warning came before the
      // question, which the finished message list could not show.
      messages_before_first_admin = messages.seen.size();
      auto* d = qobject_cast<CDlgFirstAdmin*>(w);
      d->PasswordEdit()->setText("new-password");
      d->RepeatEdit()->setText("new-password");
      d->OnConfirm();
    });
    LogIn("Admin", "new-password");
    CBrenvikApp app(folders);
    bool shown = false;
    CloseMainWhenShown(&app, &shown);
    EXPECT_EQ(app.InitInstance(), 0) << c.name;
    EXPECT_TRUE(shown) << c.name;

    // Told first, then asked for the administrator's password.
    EXPECT_EQ(messages_before_first_admin, 1u) << c.name;
    ASSERT_FALSE(messages.seen.empty()) << c.name;
    const QString text = messages.seen[0].text;
    EXPECT_TRUE(text.startsWith("The map database MapDB.db could not be read: ")) << text.toStdString();
    if (c.damage) {
      // The line feed after %1 pins the end of the reason, so extra words behind "the file is
      // empty" would fail.
      EXPECT_TRUE(text.startsWith(QStringLiteral("The map database MapDB.db could not be read: %1\n").arg(c.damage)))
          << text.toStdString();
    }
    EXPECT_TRUE(text.contains("\nThe administrator password must be set again: choose it in the next window."))
        << text.toStdString();
    EXPECT_EQ(messages.seen[0].icon, palomer::ui::kIconWarning) << c.name;
    // The damaged file aside, its bytes intact; config.dat as it was.
    const auto aside = FilesStartingWith(folders.data, "MapDB.db.damaged-");
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_TRUE(text.contains(QString::fromStdString(aside[0]))) << text.toStdString();
    EXPECT_EQ(palomer::test::ReadText(aside[0]), spoiled) << c.name;
    EXPECT_EQ(palomer::test::ReadText(folders.data + "config.dat"), std::string(788, '\0')) << c.name;
    // The log names it before the login.
    const std::string log = palomer::test::ReadText(folders.data + "log.txt");
    const auto at_damage = log.find("[The map database MapDB.db could not be read: ");
    ASSERT_NE(at_damage, std::string::npos) << log;
    EXPECT_LT(at_damage, log.find(En("IDS_USER_LOGIN").toStdString())) << log;
    CADOInterface db;
    ASSERT_TRUE(db.Open(folders.data + "MapDB.db")) << c.name;
    EXPECT_TRUE(UserStore(&db, 1000).CheckUser("Admin", "new-password")) << c.name;
  }
}

// A file that cannot be opened is not treated as damaged: it is not moved aside and no new
// database is made. The start reports the cause and ends with a nonzero code.
TEST(StartUp, ADatabaseThatCannotBeOpenedEndsTheStartAndIsLeftAsItIs) {
  const auto folders = palomer::test::RunFolders("startup_refused_db");
  ASSERT_TRUE(MakeFolders(folders.data));
  const std::string path = folders.data + "MapDB.db";
  {
    CADOInterface db;
    ASSERT_TRUE(db.Open(path));
    ASSERT_TRUE(UserStore(&db, 1000).SetFirstAdminPassword("the-password"));
  }
  const std::string bytes = palomer::test::ReadText(path);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);

  palomer::test::MessageRecorder messages;
  // A first-start or login dialog would wait for an answer: noted and closed.
  bool asked = false;
  QTimer refuse;
  QObject::connect(&refuse, &QTimer::timeout, [&asked] {
    QWidget* w = QApplication::activeModalWidget();
    // Other modal widgets are left alone, so `asked` records just the two dialogs that must not
    // open.
    if (!w || !(IsFirstAdmin(w) || IsLogin(w))) return;
    asked = true;
    qobject_cast<QDialog*>(w)->done(QDialog::Rejected);
  });
  refuse.start(20);
  int exit_code = 0;
  {
    // Root may open a file whatever its mode, so mode 0 alone would not refuse a test run as root.
    // Declared before `app`, the guard outlives it and covers its destructor as well.
    palomer::test::WithoutFileOverride as_a_user;
    CBrenvikApp app(folders);
    exit_code = app.InitInstance();
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(app.Database(), nullptr);
  }
  EXPECT_NE(exit_code, 0);
  EXPECT_FALSE(asked) << "no first-start or login dialog";
  ASSERT_EQ(messages.seen.size(), 1u);
  EXPECT_EQ(messages.seen[0].text.toStdString(),
            "The map database " + path + " cannot be opened: Permission denied.\n"
            "It is left as it is, and Palomer stops: give this user read and write access to the file and its folder "
            "(or mend the drive it is on), then start Palomer again.");
  EXPECT_EQ(messages.seen[0].icon, palomer::ui::kIconWarning);
  // Untouched: its mode, its bytes, nothing beside it.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Checked before the chmod below, which makes the file readable again for comparing its bytes.
  // The mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0u);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(palomer::test::ReadText(path), bytes);
  // The dot at the end of the prefix leaves out MapDB.db itself and matches names such as
  // MapDB.db.damaged-.
  EXPECT_TRUE(FilesStartingWith(folders.data, "MapDB.db.").empty());
  // The log keeps the same words, and the folder is free for the next start.
  EXPECT_NE(palomer::test::ReadText(folders.data + "log.txt").find("[The map database " + path +
                                                                   " cannot be opened: Permission denied. It is left"),
            std::string::npos);
  const palomer::DriveSpace drives;
  // `app` was destroyed with the block above; a lock it failed to give back would make this
  // TryLock fail.
  DataFolderLock next(folders.data, drives);
  EXPECT_EQ(next.TryLock(nullptr, nullptr), DataFolderLock::Result::kLocked);
}

TEST(StartUp, ADamagedDeviceListIsKeptAsideAndItsLastGoodCopyTakenWhenTheOperatorSaysSo) {
  const struct {
    const char* name;
    int answer;
    // The copy holds 4 channels and the damaged list 2, so the count alone tells which lists the
    // program runs with.
    std::size_t channels;  // in the lists the program runs with
  } cases[] = {
      {"last good copy taken", palomer::ui::kIdYes, 4},
      {"what was recovered kept", palomer::ui::kIdNo, 2},
  };
  for (const auto& c : cases) {
    const auto folders = palomer::test::RunFolders("startup_damaged_list");
    ASSERT_TRUE(MakeFolders(folders.data));
    // A list of two channels cut inside its window records.
    const std::string two = DeviceListBytes(2);
    const std::string spoiled = two.substr(0, two.size() - 100);
    WriteBytes(folders.data + "list.dat", spoiled);
    WriteBytes(folders.data + "list.dat.bak", DeviceListBytes(4));
    palomer::test::MessageRecorder messages;
    // Queued before the start, since the question is asked during InitInstance.
    messages.answers.push_back(c.answer);
    setenv("PALOMER_ADMIN_PASSWORD", "given-1", 1);
    LogIn("Admin", "given-1");
    CBrenvikApp app(folders);
    std::size_t channels = 0, devices = 0;
    bool shown = false;
    // The counts are taken from the open window and kept in locals, because the lists belong to
    // the window.
    CloseMainWhenShown(&app, &shown, [&](CBrenvikDlg& main) {
      channels = main.Directory().Lists().channels.size();
      devices = main.Directory().Lists().devices.size();
    });
    EXPECT_EQ(app.InitInstance(), 0) << c.name;
    EXPECT_TRUE(shown) << c.name;
    unsetenv("PALOMER_ADMIN_PASSWORD");

    EXPECT_EQ(channels, c.channels) << c.name;
    EXPECT_EQ(devices, 1u) << c.name;
    ASSERT_FALSE(messages.seen.empty()) << c.name;
    const palomer::ui::MessageRequest& asked = messages.seen[0];
    EXPECT_EQ(asked.buttons, palomer::ui::kMbYesNo) << c.name;
    const auto aside = FilesStartingWith(folders.data, "list.dat.damaged-");
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(palomer::test::ReadText(aside[0]), spoiled) << c.name;
    // The text is the same for both answers, as it is composed before the operator chooses: 2
    // channels recovered, 4 in the copy. SavedAt can be read after the run because the copy is not
    // rewritten.
    EXPECT_EQ(asked.text.toStdString(),
              "The file list.dat could not be read whole: it is damaged.\n"
              "Recovered from it, and kept for this run: areas 1, devices 1, channels 2.\n"
              "Its original content is kept as " + aside[0] + ".\n"
              "The last good copy list.dat.bak, saved " + SavedAt(folders.data + "list.dat.bak") +
                  ", holds areas 1, devices 1, channels 4. Load the last good copy instead?")
        << c.name;
    // The exit saved the lists the program ran with; the last good copy
    // stays, as the damaged file it replaced was no good one.
    DeviceLists saved;
    ASSERT_TRUE(LoadDeviceList(folders.data + "list.dat", &saved));
    EXPECT_EQ(saved.channels.size(), c.channels) << c.name;
    EXPECT_EQ(palomer::test::ReadText(folders.data + "list.dat.bak"), DeviceListBytes(4)) << c.name;
    const std::string log = palomer::test::ReadText(folders.data + "log.txt");
    EXPECT_NE(log.find("[The file list.dat could not be read whole: it is damaged. Recovered from it, and kept for "
                       "this run: areas 1, devices 1, channels 2."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("}<Admin>"), std::string::npos) << log;
  }
}

TEST(StartUp, DamagedLocalPathsAndAreaListFilesAreKeptAsideAndTold) {
  const auto folders = palomer::test::RunFolders("startup_damaged_files");
  ASSERT_TRUE(MakeFolders(folders.data));
  WriteBytes(folders.data + "config.dat", "\1\2\3\4");
  // Two whole entries followed by 28 stray bytes: the entries are recovered, and the file still
  // counts as damaged.
  const std::string groups = SerializeGroupList({{0, "site1"}, {1, "site2"}}) + std::string(28, 'x');
  WriteBytes(folders.data + "grouplist.dat", groups);
  palomer::test::MessageRecorder messages;
  setenv("PALOMER_ADMIN_PASSWORD", "given-2", 1);
  LogIn("Admin", "given-2");
  CBrenvikApp app(folders);
  bool shown = false;
  CloseMainWhenShown(&app, &shown);
  EXPECT_EQ(app.InitInstance(), 0);
  unsetenv("PALOMER_ADMIN_PASSWORD");
  EXPECT_TRUE(shown);

  QStringList texts;
  for (const auto& m : messages.seen) texts << m.text;
  // Exactly two messages, config.dat before grouplist.dat. On a mismatch the joined texts show
  // what was said instead.
  ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
  EXPECT_TRUE(texts[0].startsWith("The file config.dat could not be read whole: it is damaged.\nThe folders and the "
                                  "reserved disk space that could be read from it are used; the others take their "
                                  "defaults.\n"))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith("The file grouplist.dat could not be read whole: it is damaged.\nSaved "
                                  "configurations recovered from it: 2.\n"))
      << texts[1].toStdString();
  const auto paths = FilesStartingWith(folders.data, "config.dat.damaged-");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(palomer::test::ReadText(paths[0]), std::string("\1\2\3\4", 4));
  const auto lists = FilesStartingWith(folders.data, "grouplist.dat.damaged-");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(palomer::test::ReadText(lists[0]), groups);
  // config.dat is written only by the path page; it stays as it was.
  EXPECT_EQ(palomer::test::ReadText(folders.data + "config.dat"), std::string("\1\2\3\4", 4));
}

TEST(StartUp, ASecondStartOnAFolderInUseSaysSoAndEnds) {
  const auto folders = palomer::test::RunFolders("startup_folder_in_use");
  ASSERT_TRUE(MakeFolders(folders.data));
  const palomer::DriveSpace drives;
  // Stands in for the other program. The lock refuses a second holder even within one process,
  // which is why the message below names this process's own id.
  DataFolderLock first(folders.data, drives);
  ASSERT_EQ(first.TryLock(nullptr, nullptr), DataFolderLock::Result::kLocked);
  palomer::test::MessageRecorder messages;
  CBrenvikApp app(folders);
  // Ends at once: no first-start or login dialog waits for an answer.
  EXPECT_EQ(app.InitInstance(), 1);
  EXPECT_EQ(app.MainWindow(), nullptr);
  EXPECT_EQ(app.Database(), nullptr);
  ASSERT_EQ(messages.seen.size(), 1u);
  EXPECT_EQ(messages.seen[0].text.toStdString(), "Palomer is already running on the data folder " + folders.data +
                                                     " (process " + std::to_string(getpid()) +
                                                     "). Only one Palomer may use a data folder at a time.");
  // Nothing of the folder was opened or written.
  EXPECT_FALSE(std::filesystem::exists(folders.data + "MapDB.db"));
  EXPECT_FALSE(std::filesystem::exists(folders.data + "log.txt"));
}

}  // namespace
}  // namespace palomer
