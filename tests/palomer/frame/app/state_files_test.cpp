// Whole runs of the program in this process over state files it cannot
// read at start or cannot save while it runs: the operator is told (message
// box, notice window, log.txt), nothing is written over a file that could
// not be read nor over its last good copy, and a list that could not be
// saved is saved at the next chance.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "core/area_list/config_files.h"
#include "base_services/data_folder_saves.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_file.h"
#include "frame/main_window/main_window.h"
#include "core/alarms/notice_dlg.h"
#include "core/users/login_dialog.h"
#include "../../base_services/file_override.h"
#include "../../base_services/state_file_fixture.h"
#include "../../core/gui/gui_fixture.h"
#include "../../core/local_setup/tmpfs_mount.h"
#include "support/file_size_limit.h"

namespace palomer {
namespace {

using palomer::test::OnModal;
using palomer::test::ReadBytes;
using palomer::test::WriteBytes;

void LogIn(const char* password) {
  OnModal([](QWidget* w) { return qobject_cast<CDlgUserLogin*>(w) != nullptr; },
          [password](QWidget* w) {
            auto* d = qobject_cast<CDlgUserLogin*>(w);
            d->UserEdit()->setText("Admin");
            d->PasswordEdit()->setText(password);
            d->OnLogin();
          });
}

// A first start (the administrator's password from the environment) and a
// login; `look` sees the main window once it is shown, then it is closed.
// Returns whether the main window was shown.
bool RunProgram(const CBrenvikApp::Folders& folders, const std::function<void(CBrenvikDlg&)>& look) {
  setenv("PALOMER_ADMIN_PASSWORD", "state-files-1", 1);
  LogIn("state-files-1");
  CBrenvikApp app(folders);
  bool shown = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    CBrenvikDlg* main = app.MainWindow();
    if (!main || !main->isVisible()) return;
    timer.stop();
    shown = true;
    look(*main);
    main->OnClose();
  });
  timer.start(20);
  EXPECT_EQ(app.InitInstance(), 0);
  unsetenv("PALOMER_ADMIN_PASSWORD");
  return shown;
}

// Saves list.dat as the program does during the run (off the window's
// thread) and waits for what came of it, told as the program tells it.
bool SaveTheList(CBrenvikDlg& main) {
  bool saved = false;
  main.Directory().Save(palomer::SaveFailureNotice::When::kDuringRun, [&](bool ok) { saved = ok; });
  EXPECT_NE(main.App().Saves(), nullptr);
  if (palomer::DataFolderSaves* saves = main.App().Saves())
    EXPECT_TRUE(saves->FinishUntil(palomer::DataFolderSaves::Clock::now() + std::chrono::seconds(30)));
  return saved;
}

// One project, one device of two channels.
DeviceLists Site() {
  DeviceLists l;
  auto a = std::make_unique<_GroupInfo>();
  le::SetText(a->name, "Site");
  l.areas.push_back(std::move(a));
  auto d = std::make_unique<_devInfo>();
  le::SetText(d->name, "Gate");
  d->channel_count = 2;
  l.devices.push_back(std::move(d));
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<_ChnlInfo>();
    c->id = i;
    c->channel = static_cast<std::uint8_t>(i);
    l.channels.push_back(std::move(c));
  }
  for (auto& w : l.windows) w.channel_id = -1;
  return l;
}

// A change the operator makes to the device list: a new project.
void AddProject(DeviceLists& lists, const char* name) {
  auto a = std::make_unique<_GroupInfo>();
  a->id = ++lists.counters.area;
  le::SetText(a->name, name);
  lists.areas.push_back(std::move(a));
}

std::vector<std::string> TextsWith(const palomer::test::MessageRecorder& messages, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& m : messages.seen)
    if (m.text.toStdString().find(part) != std::string::npos) out.push_back(m.text.toStdString());
  return out;
}

TEST(StateFilesRun, AFileThatCannotBeReadIsToldAndNeitherItNorItsLastGoodCopyIsWritten) {
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"list.dat", SerializeDeviceList(Site())},
      {"config.dat", std::string(788, '\0')},
      {"grouplist.dat", SerializeGroupList({{0, "site1"}})},
  };
  for (const auto& c : cases) {
    const auto folders = palomer::test::RunFolders(std::string("state_unreadable_") + c.file);
    ASSERT_TRUE(MakeFolders(folders.data));
    const std::string path = folders.data + c.file;
    WriteBytes(path, c.bytes);
    WriteBytes(path + ".bak", c.bytes);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    palomer::test::MessageRecorder messages;
    bool saved = true;
    bool shown = false;
    {
      palomer::test::WithoutFileOverride as_a_user;
      shown = RunProgram(folders, [&](CBrenvikDlg& main) {
        // The operator changes the device list: it cannot be saved.
        AddProject(main.Directory().Lists(), "New");
        saved = main.Directory().Save();
      });
    }
    EXPECT_TRUE(shown) << c.file;
    const std::string told = "The file " + path + " could not be read: Permission denied.\nThe program goes on without "
                             "what it holds, and during this run nothing is written over it or over its last good "
                             "copy " + c.file + ".bak. Make the file readable and start Palomer again.";
    EXPECT_EQ(TextsWith(messages, " could not be read: "), std::vector<std::string>{told}) << c.file;
    const std::string log = palomer::test::ReadText(folders.data + "log.txt");
    std::string logged = told;
    logged[logged.find('\n')] = ' ';
    EXPECT_NE(log.find("[" + logged + "]"), std::string::npos) << log;
    const auto not_saved = TextsWith(messages, "could not be saved");
    if (std::string(c.file) == "list.dat") {
      EXPECT_FALSE(saved);
      // Told once, with why; the exit's attempt goes to the notice and the log.
      ASSERT_EQ(not_saved.size(), 1u);
      EXPECT_EQ(not_saved[0], "The file " + path + " could not be saved: list.dat could not be read at start "
                              "(Permission denied), so it and its last good copy are left as they are.\nThe changes "
                              "are kept for this run; the program tries to save them again at the next change and "
                              "when it exits.");
    } else {
      EXPECT_TRUE(saved) << c.file;
      EXPECT_TRUE(not_saved.empty()) << c.file;
    }
    // Both as they were: the file's mode and bytes, its last good copy.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u) << c.file;
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.file;
    EXPECT_EQ(ReadBytes(path + ".bak"), c.bytes) << c.file;
  }
}

// How the data folder's drive comes to refuse the list: a small tmpfs on it
// (in the test's own mount namespace) that a filler file fills, or the
// process's file size limit at 0, which needs no mount; each with the
// system's reason the operator is told.
enum class Filling { kTmpfs, kFileSizeLimit };

class StateFilesFullDrive : public ::testing::TestWithParam<Filling> {};

TEST_P(StateFilesFullDrive, AListThatCannotBeSavedIsToldAndSavedAtTheNextChance) {
  const struct {
    const char* name;
    bool room_before_exit;
  } cases[] = {
      {"changes while the drive is full, room again before the exit", true},
      {"the drive full at the exit", false},
  };
  const bool tmpfs = GetParam() == Filling::kTmpfs;
  const std::string reason = tmpfs ? "No space left on device" : "File too large";
  for (const auto& c : cases) {
    const auto folders = palomer::test::RunFolders(tmpfs ? "state_full_drive" : "state_file_limit");
    palomer::test::ScopedTmpfs drive;
    std::string why;
    if (tmpfs && !drive.Mount(folders.data, 4 << 20, &why)) GTEST_SKIP() << why;
    if (!tmpfs) ASSERT_TRUE(MakeFolders(folders.data));
    WriteBytes(folders.data + "list.dat", SerializeDeviceList(Site()));
    const std::string filler = folders.data + "filler";
    std::optional<palomer::test::FileSizeLimit> limit;
    const auto fill = [&] {
      if (tmpfs) {
        palomer::test::FillDrive(filler);
      } else {
        ASSERT_TRUE(limit.emplace(0).set());
      }
    };
    const auto make_room = [&] {
      if (tmpfs) {
        std::filesystem::remove(filler);
      } else {
        limit.reset();
      }
    };
    palomer::test::MessageRecorder messages;
    std::vector<bool> saves;
    QStringList notices;
    ASSERT_TRUE(RunProgram(folders, [&](CBrenvikDlg& main) {
      DeviceLists& lists = main.Directory().Lists();
      AddProject(lists, "Added while full");
      fill();
      if (c.room_before_exit) {
        saves.push_back(SaveTheList(main));
        AddProject(lists, "Added next");
        saves.push_back(SaveTheList(main));
        if (CDlgNotice* notice = main.NoticeWindow()) notices = notice->Lines();
        make_room();
      }
    })) << c.name;
    make_room();
    const std::string path = folders.data + "list.dat";
    const auto not_saved = TextsWith(messages, "list.dat could not be saved");
    // Told once in a message box, with the system's reason.
    ASSERT_EQ(not_saved.size(), 1u) << c.name;
    // The map's database on the same drive, which the run did not change,
    // is not written at the exit: nothing of it to tell.
    EXPECT_EQ(TextsWith(messages, "MapDB.db could not be saved").size(), 0u) << c.name;
    EXPECT_EQ(not_saved[0].rfind("The file " + path + " could not be saved: ", 0), 0u) << not_saved[0];
    EXPECT_NE(not_saved[0].find(reason), std::string::npos) << not_saved[0];
    // A failure during the run promises the next save; one at the exit, after
    // which nothing saves again, says the file stayed and the changes are lost.
    const std::string promise = "the program tries to save them again";
    const std::string lost = "\nThe file was kept as it was; this run's changes to it are lost.";
    const auto ends_with_lost = [&](const std::string& text) {
      return text.size() >= lost.size() && text.compare(text.size() - lost.size(), lost.size(), lost) == 0;
    };
    EXPECT_EQ(not_saved[0].find(promise) != std::string::npos, c.room_before_exit) << not_saved[0];
    EXPECT_EQ(ends_with_lost(not_saved[0]), !c.room_before_exit) << not_saved[0];
    DeviceLists on_disk;
    ASSERT_TRUE(LoadDeviceList(path, &on_disk));
    if (c.room_before_exit) {
      EXPECT_EQ(saves, (std::vector<bool>{false, false})) << c.name;
      // Each failed save in the notice window.
      ASSERT_EQ(notices.size(), 2) << notices.join("|").toStdString();
      for (const QString& n : notices) EXPECT_TRUE(n.startsWith("The file " + QString::fromStdString(path) +
                                                                " could not be saved: "))
          << n.toStdString();
      // The exit saved both changes, and kept the list read at start.
      EXPECT_EQ(on_disk.areas.size(), 3u) << c.name;
      EXPECT_EQ(ReadBytes(path + ".bak"), SerializeDeviceList(Site())) << c.name;
    } else {
      // The list as it was at start stays whole.
      EXPECT_EQ(ReadBytes(path), SerializeDeviceList(Site())) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StateFilesRun, StateFilesFullDrive,
                         ::testing::Values(Filling::kTmpfs, Filling::kFileSizeLimit), [](const auto& info) {
                           return info.param == Filling::kTmpfs ? "Tmpfs" : "FileSizeLimit";
                         });

}  // namespace
}  // namespace palomer
