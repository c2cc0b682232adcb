// The main window's toolbar and menu commands: the right each one needs,
// the log query window they open, and the start of the local player (and
// why it could not start, the open-file limit among the reasons).
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "../../core/gui/gui_fixture.h"
#include "base_services/data_folder.h"
#include "core/log_query/dlg_log_query.h"
#include "frame/main_window/main_window.h"
#include "support/descriptors_taken.h"
#include "support/fixtures.h"
#include "ui/menu_resources.h"

namespace palomer {
namespace {

using palomer::test::En;
namespace fs = std::filesystem;

class MainWindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folders_ = palomer::test::RunFolders(name);
    // A program folder of the test's own, so a stand-in player can lie there.
    folders_.program = palomer::test::ScratchDir(name + "_program") + "/";
    for (const char* f : {"English.ini", "SimpleChinese.ini", "TraditionalChinese.ini", "Russian.ini"})
      fs::copy_file(std::string(PALOMER_LANG_DIR) + f, folders_.program + f);
    ASSERT_TRUE(palomer::EnterDataFolder(folders_.data, nullptr));
  }
  void Open(int rights) {
    ASSERT_TRUE(palomer::test::OpenProgram(folders_, rights, &app_, &dlg_));
    QTest::qWait(20);
    messages_.seen.clear();
  }
  void Close() {
    if (dlg_ && !dlg_->IsClosed()) dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  }
  void TearDown() override { Close(); }

  // Runs a command as the operator gives it: a toolbar button is clicked,
  // a menu item triggered; 32911 has no item and comes as a command, and
  // so does the command of a greyed item (the handler tests the right again).
  void Run(int id) {
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_->Control(id))) {
      b->click();
      return;
    }
    for (QAction* popup : dlg_->menuBar()->actions())
      if (popup->menu())
        for (QAction* a : popup->menu()->actions())
          if (palomer::ui::MenuItemId(a) == id && a->isEnabled()) {
            a->trigger();
            return;
          }
    dlg_->OnCommand(id);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : messages_.seen) out.push_back(m.text.toStdString());
    return out;
  }
  std::set<QWidget*> VisibleTopLevels() const {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) out.insert(w);
    return out;
  }
  // A stand-in player that notes its working folder and argument count.
  std::string InstallStandInPlayer() {
    const std::string mark = folders_.data + "player-ran.txt";
    const std::string path = folders_.program + "kvplayer";
    std::ofstream(path) << "#!/bin/sh\n{ pwd; echo \"$#\"; } > '" << mark << ".tmp' && mv '" << mark << ".tmp' '"
                        << mark << "'\n";
    ::chmod(path.c_str(), 0755);
    return mark;
  }

  palomer::test::MessageRecorder messages_;
  CBrenvikApp::Folders folders_;
  std::unique_ptr<CBrenvikApp> app_;
  std::unique_ptr<CBrenvikDlg> dlg_;
};

// Every modal window that appears while it lives is closed again.
class ModalCloser {
 public:
  ModalCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        ++closed_;
        w->close();
      }
    });
    timer_.start(20);
  }
  int Closed() const { return closed_; }

 private:
  QTimer timer_;
  int closed_ = 0;
};

struct CommandRight {
  std::vector<int> commands;
  int right;
};

// One case per right, so each opens the program only a few times.
class MainWindowCommandRights : public MainWindowCommands, public ::testing::WithParamInterface<CommandRight> {};

TEST_P(MainWindowCommandRights, EachCommandNeedsItsRight) {
  const CommandRight& c = GetParam();
  const std::string mark = InstallStandInPlayer();
  for (int id : c.commands) {
    // Without the right: "IDS_NOAUTH" and nothing opens.
    Open(0x3FF & ~c.right & ~(c.right & 0x1C0 ? 0x1C0 : 0));
    const auto before = VisibleTopLevels();
    Run(id);
    QTest::qWait(20);
    EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_NOAUTH").toStdString()}) << id;
    EXPECT_EQ(VisibleTopLevels(), before) << id;
    EXPECT_EQ(dlg_->LogQueryWindow(), nullptr) << id;
    EXPECT_FALSE(fs::exists(mark)) << id;
    Close();

    // With only that right: the command acts.
    Open(c.right);
    {
      ModalCloser closer;
      Run(id);
      QTest::qWait(20);
    }
    for (const auto& m : Messages()) EXPECT_NE(m, En("IDS_NOAUTH").toStdString()) << id;
    if (c.right == 0x10) {
      ASSERT_NE(dlg_->LogQueryWindow(), nullptr) << id;
      EXPECT_TRUE(dlg_->LogQueryWindow()->isVisible()) << id;
    }
    if (c.right == 0x2) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(mark); }, 10000)) << id;
      fs::remove(mark);
    }
    Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Rights, MainWindowCommandRights,
                         ::testing::Values(CommandRight{{605, 837}, 0x20}, CommandRight{{607, 839}, 0x4},
                                           CommandRight{{610, 843}, 0x40}, CommandRight{{610, 843}, 0x80},
                                           CommandRight{{610, 843}, 0x100}, CommandRight{{612, 845}, 0x200},
                                           CommandRight{{620, 32904}, 0x8},
                                           CommandRight{{627, 32911, 32912}, 0x10}, CommandRight{{1441}, 0x2}));

TEST_F(MainWindowCommands, LogQueryIsOneModelessWindowCentredEachTime) {
  Open(0x3FF);
  auto centred = [this](const QWidget* w) {
    const QPoint centre = w->pos() + QPoint(w->width() / 2, w->height() / 2);
    return (centre - dlg_->frameGeometry().center()).manhattanLength() <= 2;
  };
  Run(627);
  QPointer<DlgLogQuery> first = dlg_->LogQueryWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->windowTitle(), En("IDS_LOGQUERY"));
  EXPECT_TRUE(centred(first));
  first->move(0, 0);
  Run(32912);
  EXPECT_EQ(dlg_->LogQueryWindow(), first);
  EXPECT_TRUE(centred(first));
  first->move(3, 3);
  Run(32911);
  EXPECT_EQ(dlg_->LogQueryWindow(), first);
  EXPECT_TRUE(centred(first));

  // Closed, it is gone; the next command makes a new one.
  first->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  EXPECT_EQ(dlg_->LogQueryWindow(), nullptr);
  Run(32912);
  ASSERT_NE(dlg_->LogQueryWindow(), nullptr);
  EXPECT_TRUE(dlg_->LogQueryWindow()->isVisible());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowCommands, LogQueryListsTheChosenDayAndKind) {
  Open(0x10);
  // Lines of two days as the recorder writes them, and one cut short.
  std::ofstream(folders_.data + "log.txt", std::ios::binary)
      << "(20240304 09:00:00)[" << En("IDS_PREVIEW").toStdString() << "]{10.0.0.9}<Admin>\r\r\n"
      << "(20240305 08:01:00)[" << En("IDS_PREVIEW").toStdString() << "]{10.0.0.5}<Admin>\r\n"
      << "(20240305 08:02:00)[Disconnect channel 3]{10.0.0.5}<Op>\r\r\n"
      << "(20240305 08:02:30)[Disconnect channel 4]{10.0.0.5\r\r\n"
      << "(20240305 08:03:00)[PTZ up]{10.0.0.5}<Admin>\r\r\n";
  Run(627);
  DlgLogQuery* w = dlg_->LogQueryWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->KindList()->count(), 7);
  EXPECT_EQ(w->KindList()->currentIndex(), 0);
  const QStringList kinds{En("IDS_ALL"),     En("IDS_LOCAL_PLAY"), En("IDS_PREVIEW"), "PTZ",
                          En("IDS_RECORD2"), En("IDS_CAPTURE2"),   En("IDS_SYSTEM")};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(w->KindList()->itemText(i), kinds[i]);
  EXPECT_EQ(w->SearchButton()->text(), En("IDS_LOGSEARCH"));
  QTableWidget* list = w->ResultList();
  const char* headers[] = {"IDS_STRUSER", "IDS_STRTYPE", "IDS_STRTIME", "IDS_STRDEVICE"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(list->horizontalHeaderItem(c)->text(), En(headers[c]));
    EXPECT_EQ(list->columnWidth(c), 190);
  }
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(list->showGrid());

  w->SetDate(QDate(2024, 3, 5));
  w->SetKind(2);
  QTest::mouseClick(w->SearchButton(), Qt::LeftButton);
  ASSERT_EQ(w->RowCount(), 2);
  const QStringList newest{"Op", "Disconnect channel 3", "08:02:00", "10.0.0.5"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(w->Text(0, c), newest[c]);
  EXPECT_EQ(w->Text(1, 2), "08:01:00");

  w->SetKind(3);
  w->OnSearch();
  ASSERT_EQ(w->RowCount(), 1);
  EXPECT_EQ(w->Text(0, 1), "PTZ up");
  w->SetKind(0);
  w->SetDate(QDate(2024, 3, 4));
  w->OnSearch();
  ASSERT_EQ(w->RowCount(), 1);
  EXPECT_EQ(w->Text(0, 3), "10.0.0.9");

  // Without a log file the list is empty and nothing is said.
  fs::remove(folders_.data + "log.txt");
  w->OnSearch();
  EXPECT_EQ(w->RowCount(), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowCommands, LocalPlayerStartsInTheProgramFolderAndIsLogged) {
  Open(0x2);
  const std::string mark = InstallStandInPlayer();
  auto player_lines = [this] {
    const std::string log = palomer::test::ReadText(folders_.data + "log.txt");
    const std::string line = "[" + En("IDS_LOCAL_PLAY").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                             "}<Admin>\r\r\n";
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  Run(1441);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(mark); }, 10000));
  const std::string ran = palomer::test::ReadText(mark);
  EXPECT_EQ(ran, fs::path(folders_.program).parent_path().string() + "\n0\n");
  EXPECT_EQ(player_lines(), 1);
  EXPECT_TRUE(Messages().empty());

  // With every descriptor taken, the player cannot start: the box names
  // the open-file limit, and no line is written.
  fs::remove(mark);
  std::string reason;
  {
    palomer::test::DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    reason = taken.Reason();
    Run(1441);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_LOCAL_PLAY_NOT_STARTED").toStdString() + " (" + reason + ")"});
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(player_lines(), 1);
  messages_.seen.clear();

  // Without the player: a message, and no line.
  fs::remove(folders_.program + "kvplayer");
  Run(1441);
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_LOCAL_PLAY_FAILED").toStdString()});
  EXPECT_EQ(player_lines(), 1);
}

}  // namespace
}  // namespace palomer
