// The main window's own windows under a real window manager (openbox on the
// virtual X server), driven with the pointer and keyboard of the X server as
// an operator would: the electronic map stays above the main window when it
// opens, when the main window is clicked and after its editor closes; the
// notice window covers no toolbar button, so a click on Exit quits, and
// Escape closes it. Screenshots of each step are kept under
// $PALOMER_SCREENSHOT_DIR/window_manager/ for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../core/gui/english_ui_texts.h"
#include "../../core/gui/gui_fixture.h"
#include "core/alarms/notice_dlg.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/emap/dlg_edit_emap.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_show_main.h"
#include "core/emap/scene_tree.h"
#include "core/emap/emap_services.h"
#include "frame/main_window/main_window.h"
#include "frame/main_window/top_level_windows.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/dlg_ctrl_id.h"

namespace palomer::test {
namespace {

using Windows = std::vector<unsigned long>;

// The X window ids a root property lists ("window id # 0x.., 0x..").
Windows RootWindows(const char* property) {
  std::string out;
  if (RunCommand({"xprop", "-root", property}, &out) != 0) return {};
  Windows ids;
  const auto hash = out.find('#');
  if (hash == std::string::npos) return ids;
  std::istringstream in(out.substr(hash + 1));
  for (std::string word; in >> word;) ids.push_back(std::stoul(word, nullptr, 16));
  return ids;
}

// The windows the manager stacks, bottom first.
Windows Stacking() { return RootWindows("_NET_CLIENT_LIST_STACKING"); }

int StackPlace(const Windows& stack, const QWidget& w) {
  const auto it = std::find(stack.begin(), stack.end(), static_cast<unsigned long>(w.winId()));
  return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
}

// Whether `upper` is stacked above `lower` (both managed).
bool StackedAbove(const QWidget& upper, const QWidget& lower) {
  const Windows stack = Stacking();
  const int u = StackPlace(stack, upper), l = StackPlace(stack, lower);
  return u >= 0 && l >= 0 && u > l;
}

unsigned long ActiveWindow() {
  const Windows w = RootWindows("_NET_ACTIVE_WINDOW");
  return w.empty() ? 0 : w.front();
}

std::string Describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

std::string Describe(const Windows& stack) {
  std::string out;
  for (unsigned long id : stack) out += QString::number(id, 16).prepend(QStringLiteral(" 0x")).toStdString();
  return out;
}

// Events the X server delivers, as the operator's pointer and keys make them.
// The server takes the move before the click (one connection, in order); no
// waiting for the move, which never comes when the pointer is there already.
void ClickAt(const QPoint& screen) {
  ASSERT_EQ(RunCommand({"xdotool", "mousemove", std::to_string(screen.x()), std::to_string(screen.y()),
                        "click", "1"}),
            0);
}
void ClickOn(const QWidget& w) { ClickAt(ScreenRect(w).center()); }
void PressKey(const char* key) { ASSERT_EQ(RunCommand({"xdotool", "key", key}), 0); }

// The child of the root window under a screen point, as the X server finds it.
unsigned long WindowAt(const QPoint& screen) {
  std::string out;
  RunCommand({"xdotool", "mousemove", std::to_string(screen.x()), std::to_string(screen.y()),
              "getmouselocation", "--shell"},
             &out);
  const auto at = out.find("WINDOW=");
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + 7));
}

// The child of the root window that holds `window`: its frame, once the
// window manager has framed it. 0 when it cannot be read.
unsigned long TopLevelOf(unsigned long window) {
  auto id_after = [](const std::string& text, const char* label) -> unsigned long {
    const auto at = text.find(label);
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + std::strlen(label)), nullptr, 16);
  };
  for (int depth = 0; depth < 8 && window != 0; ++depth) {
    std::string out;
    if (RunCommand({"xwininfo", "-tree", "-id", std::to_string(window)}, &out) != 0) return 0;
    const unsigned long root = id_after(out, "Root window id: "),
                        parent = id_after(out, "Parent window id: ");
    if (parent == 0 || parent == root) return window;
    window = parent;
  }
  return 0;
}
unsigned long TopLevelOf(const QWidget& w) { return TopLevelOf(static_cast<unsigned long>(w.winId())); }

// A picture of the screen once the program has drawn what it has to draw:
// its pending paints are done and have reached the X server.
void Screenshot(const std::string& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w)) << w->metaObject()->className();
    }
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  QGuiApplication::sync();
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string folder = std::string(dir ? dir : "screenshots") + "/window_manager";
  std::filesystem::create_directories(folder);
  std::string out;
  EXPECT_EQ(RunCommand({"import", "-window", "root", folder + "/" + name + ".png"}, &out), 0) << out;
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the virtual X server";
    ASSERT_TRUE(wm_.Start({"openbox"})) << "openbox is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(WaitFor([] { return !RootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }))
        << "the window manager did not start";
    folders_ = RunFolders(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(EnterDataFolder(folders_.data, nullptr));
    ASSERT_TRUE(OpenProgram(folders_, 0x3FF, &app_, &dlg_));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    ASSERT_TRUE(WaitFor([&] { return StackPlace(Stacking(), *dlg_) >= 0; }))
        << "the main window is not managed";
  }
  void TearDown() override {
    if (dlg_ && !dlg_->IsClosed()) dlg_->OnClose();
    dlg_.reset();
    app_.reset();
    wm_.Stop();
  }
  // Polls the condition while the program handles its events.
  static bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    return QTest::qWaitFor(condition, ms);
  }
  // Once the window manager has framed `w`, its frame is known to Qt.
  static bool WaitFramed(const QWidget& w) {
    return WaitFor([&] { return w.isVisible() && w.frameGeometry() != w.geometry(); });
  }
  // The window manager frames the notice and carries out the program's
  // sizes and moves one after the other: the notice is in its place once
  // the last of them is done.
  static ::testing::AssertionResult WaitPlaced(const CDlgNotice& notice) {
    if (WaitFor([&] { return notice.frameGeometry() == notice.Placement(); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(notice.frameGeometry()) << " is not "
                                         << Describe(notice.Placement());
  }
  // A scene with a picture, so the map shows something.
  void AddScene(const char* name) {
    const std::string bmp = folders_.data + name + ".bmp";
    std::string out;
    ASSERT_EQ(RunCommand({"convert", "-size", "900x600", "gradient:skyblue-seagreen", "-type", "TrueColor",
                          "BMP3:" + bmp},
                         &out),
              0)
        << out;
    auto scene = std::make_unique<_SceneInfo>();
    scene->KEY = NextSceneKey(dlg_->Directory().Lists().counters);
    le::SetText(scene->NAME, name);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(bmp);
    scene->picture = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    dlg_->Map().MapIndex().scenes.push_back(std::move(scene));
  }

  EnglishUiTexts texts_;
  MessageRecorder messages_;
  ChildProcess wm_;
  CBrenvikApp::Folders folders_;
  std::unique_ptr<CBrenvikApp> app_;
  std::unique_ptr<CBrenvikDlg> dlg_;
};

TEST_F(WindowManagerTest, TheMapStaysAboveTheMainWindow) {
  AddScene("Hall");
  QWidget* emap_button = dlg_->Control(CBrenvikDlg::kBtnEMap);
  ASSERT_NE(emap_button, nullptr);
  ClickOn(*emap_button);
  ASSERT_TRUE(WaitFor([&] { return dlg_->Map().Window() && dlg_->Map().Window()->isVisible(); }));
  EMapShowMain* map = dlg_->Map().Window();
  ASSERT_EQ(map->Tree()->topLevelItemCount(), 1);
  // The map is a transient of the main window, for Qt and for the X server.
  ASSERT_NE(map->windowHandle(), nullptr);
  EXPECT_EQ(map->windowHandle()->transientParent(), dlg_->windowHandle());
  std::string transient;
  RunCommand({"xprop", "-id", std::to_string(map->winId()), "WM_TRANSIENT_FOR"}, &transient);
  EXPECT_NE(transient.find(QString::number(dlg_->winId(), 16).toStdString()), std::string::npos) << transient;

  // The main window has the focus back, and the map is still above it.
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == dlg_->winId() && StackPlace(Stacking(), *map) >= 0; }))
      << "active 0x" << std::hex << ActiveWindow();
  EXPECT_TRUE(StackedAbove(*map, *dlg_)) << Describe(Stacking());
  EXPECT_EQ(WindowAt(ScreenRect(*map).center()), TopLevelOf(*map));
  Screenshot("emap_opened");

  // A click on the main window's toolbar does not bury the map.
  ClickAt(ScreenRect(*dlg_->Control(CBrenvikDlg::kStatusField)).center());
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == dlg_->winId(); }));
  EXPECT_TRUE(StackedAbove(*map, *dlg_)) << Describe(Stacking());

  // The editor opens over both; after it closes the map is above the main
  // window again.
  bool editor_seen = false;
  OnModal([](QWidget* w) { return qobject_cast<DlgEditEMap*>(w) != nullptr; },
          [&](QWidget* editor) {
            editor_seen =
                WaitFor([&] { return StackedAbove(*editor, *map) && StackedAbove(*editor, *dlg_); });
            Screenshot("emap_editor");
            editor->close();
          });
  ClickOn(*map->EditButton());
  ASSERT_TRUE(WaitFor([&] { return editor_seen; })) << "the editor did not open over the map";
  ASSERT_TRUE(WaitFor([&] {
    const Windows stack = Stacking();
    return stack.size() == 2 && ActiveWindow() != 0;
  })) << Describe(Stacking());
  EXPECT_TRUE(map->isVisible());
  EXPECT_TRUE(StackedAbove(*map, *dlg_)) << Describe(Stacking());
  EXPECT_EQ(WindowAt(ScreenRect(*map).center()), TopLevelOf(*map));
  Screenshot("emap_after_editor");

  // The button hides it and shows it again, above the main window.
  ClickOn(*emap_button);
  ASSERT_TRUE(WaitFor([&] { return !map->isVisible() && StackPlace(Stacking(), *map) < 0; }));
  ClickOn(*emap_button);
  ASSERT_TRUE(WaitFor([&] { return map->isVisible() && StackPlace(Stacking(), *map) >= 0; }));
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == dlg_->winId(); }));
  EXPECT_TRUE(StackedAbove(*map, *dlg_)) << Describe(Stacking());
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(WindowManagerTest, TheNoticeCoversNoToolbarButtonAndEscapeClosesIt) {
  const QString line = QStringLiteral(
      "2024-05-01 10:00:00 Device DVR (127.0.0.1:9000) lost its connection; "
      "reconnecting every 10 seconds until it answers again");
  dlg_->Launcher().ShowNotice(line);
  dlg_->Launcher().ShowNotice(line + line);
  QPointer<CDlgNotice> notice = dlg_->NoticeWindow();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(WaitFramed(*notice));
  ASSERT_TRUE(WaitFor([&] { return StackPlace(Stacking(), *notice) >= 0; }));
  ASSERT_TRUE(WaitPlaced(*notice));
  // The frame lies inside the part of the screen it was given, and at every
  // toolbar button's middle the X server finds the main window.
  const QRect frame = notice->frameGeometry();
  EXPECT_TRUE(notice->Area().contains(frame)) << Describe(frame) << " is not inside " << Describe(notice->Area());
  const unsigned long main_frame = TopLevelOf(*dlg_);
  ASSERT_NE(main_frame, 0u);
  ASSERT_NE(main_frame, TopLevelOf(*notice));
  for (QWidget* button : ToolbarButtons(*dlg_)) {
    const auto* numbered = dynamic_cast<const DlgCtrlId*>(button);
    const std::string id = numbered ? std::to_string(numbered->GetDlgCtrlID()) : "?";
    EXPECT_FALSE(frame.intersects(ScreenRect(*button))) << id;
    if (button->isVisible()) {
      EXPECT_EQ(WindowAt(ScreenRect(*button).center()), main_frame) << id;
    }
  }
  // Each line shows whole: the longer one wraps, with no horizontal scroll bar.
  EXPECT_FALSE(notice->List()->horizontalScrollBar()->isVisible());
  const QRect second = notice->List()->visualItemRect(notice->List()->item(1));
  EXPECT_LE(second.right(), notice->List()->viewport()->width());
  Screenshot("notice");

  // The operator clicks into it and presses Escape: it closes.
  ClickOn(*notice->List());
  ASSERT_TRUE(WaitFor([&] { return notice && notice->isActiveWindow(); }));
  PressKey("Escape");
  ASSERT_TRUE(WaitFor([&] { return notice.isNull(); })) << "Escape left the notice open";

  // With a notice showing, a click on Exit quits the program.
  dlg_->Launcher().ShowNotice(line);
  notice = dlg_->NoticeWindow();
  ASSERT_TRUE(WaitFramed(*notice));
  ASSERT_TRUE(WaitPlaced(*notice));
  Screenshot("notice_before_exit");
  ClickOn(*dlg_->Control(CBrenvikDlg::kBtnExit));
  EXPECT_TRUE(WaitFor([&] { return dlg_->IsClosed(); })) << "the click on Exit did not reach it";
}

}  // namespace
}  // namespace palomer::test
