/*
 * Runs the program's main window against a run folder of its own and checks what an operator would
 * see: control positions, menu rights, window paging, full screen, the status text, and what
 * closing leaves on disk. The MainWindow fixture enters the data folder, Open() then builds the
 * program and its window, and tests drive the window through its handlers or simulated keys.
 * Results are read back from the widgets, from list.dat and log.txt, or from the recorded
 * messages. Anything the program must find at start, such as an old list.dat or another program
 * folder, has to be in place before Open().
 */
#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base_services/data_folder.h"
#include "core/device_tree/device_list_file.h"
#include "core/live_view/grid_layout.h"
#include "core/live_view/dlg_video_output.h"
#include "core/alarms/notice_dlg.h"
#include "frame/main_window/main_window.h"
#include "../../devices/fake_device_session.h"
#include "../../core/gui/gui_fixture.h"
#include "support/fixtures.h"
#include "ui/bmp_button.h"
#include "ui/color_tab_ctrl.h"
#include "ui/colour_button.h"
#include "ui/skin_button.h"

namespace palomer {
namespace {

using palomer::test::En;

class MainWindow : public ::testing::Test {
 protected:
  // The folders are named after the running test, so tests do not share files. Tests later name
  // list.dat and log.txt without a path, which relies on the data folder having been entered here.
  void SetUp() override {
    folders_ = palomer::test::RunFolders(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(palomer::EnterDataFolder(folders_.data, nullptr));
  }
  // Kept out of SetUp so that a test can first prepare files or change folders_. The default 0x3FF
  // sets the ten lowest rights bits; the wait runs the event loop so that pending show and layout
  // events are handled before a test looks.
  void Open(int rights = 0x3FF) {
    ASSERT_TRUE(palomer::test::OpenProgram(folders_, rights, &app_, &dlg_));
    QTest::qWait(50);
  }
  // Copes with a test that never opened the window, closed it itself or already reset it. The
  // window goes before the application object it was opened with.
  void TearDown() override {
    if (dlg_ && !dlg_->IsClosed()) dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  }
  // The windows shown and their rectangles.
  std::vector<std::pair<int, QRect>> Shown() const {
    std::vector<std::pair<int, QRect>> out;
    // isHidden() tells whether the window itself was hidden, whatever the state of its parents.
    // Walking up from 0 keeps the result in ascending order, so front() of the indexes is the
    // first window of the page.
    for (int i = 0; i < 64; ++i)
      if (!dlg_->Grid().VideoWindow(i)->isHidden()) out.emplace_back(i, dlg_->Grid().VideoWindow(i)->geometry());
    return out;
  }
  std::vector<int> ShownIndexes() const {
    std::vector<int> out;
    for (const auto& s : Shown()) out.push_back(s.first);
    return out;
  }
  // Both ends are included: Range(28, 63) holds 36 numbers, a full page of the 36-window layout.
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }

  palomer::test::MessageRecorder messages_;
  CBrenvikApp::Folders folders_;
  std::unique_ptr<CBrenvikApp> app_;
  // Declared after app_, so that even without TearDown the window would be destroyed first,
  // members being destroyed in reverse order.
  std::unique_ptr<CBrenvikDlg> dlg_;
};

TEST_F(MainWindow, FrameControlsAtTheirPlaces) {
  Open();
  const int w = dlg_->ScreenWidth(), h = dlg_->ScreenHeight();
  ASSERT_GE(w, 1024);
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Palomer"));
  EXPECT_EQ(dlg_->geometry().size(), QSize(w, h));
  // The upper row has fixed places, while the lower row hangs from the bottom edge: on a screen
  // 768 high, h - 101 puts its buttons at y = 667.
  const struct {
    int id;
    QRect at;
    const char* tip;
  } controls[] = {
      {605, QRect(30, 4, 145, 36), "IDS_BTN_DEVICE_MANAGE"}, {607, QRect(179, 4, 140, 36), "IDS_BTN_PLAYBACK"},
      {610, QRect(335, 4, 130, 36), "IDS_BTN_LOCAL_SETUP"},  {620, QRect(470, 4, 125, 36), "IDS_BTN_EMAP"},
      {612, QRect(605, 4, 140, 36), "IDS_BTN_REMOTE_USER"},  {613, QRect(750, 4, 128, 36), "IDS_BTN_EXIT_SYSTEM"},
      {615, QRect(12, h - 101, 46, 46), "IDS_BTN_SINGLE_WINDOW"},
      {619, QRect(322, h - 101, 46, 46), "IDS_BTN_SIXTY_WINDOW"},
      {625, QRect(632, h - 101, 46, 46), "IDS_STRMUTEOFF"},
      {627, QRect(694, h - 101, 46, 46), "IDS_LOGQUERY"},
      {1441, QRect(764, h - 101, 51, 51), "IDS_LOCALPLAY"},
  };
  for (const auto& c : controls) {
    auto* b = qobject_cast<CButtonST*>(dlg_->Control(c.id));
    ASSERT_TRUE(b) << c.id;
    EXPECT_EQ(b->geometry(), c.at) << c.id;
    EXPECT_EQ(b->TooltipText(), En(c.tip)) << c.id;
    EXPECT_TRUE(b->IsFlat()) << c.id;
    EXPECT_TRUE(b->isVisible()) << c.id;
  }
  // Text buttons carry their text as caption; picture buttons have none.
  EXPECT_EQ(qobject_cast<CButtonST*>(dlg_->Control(605))->text(), En("IDS_BTN_DEVICE_MANAGE"));
  EXPECT_TRUE(qobject_cast<CButtonST*>(dlg_->Control(615))->text().isEmpty());
  QWidget* status = dlg_->Control(614);
  EXPECT_EQ(status->geometry(), QRect(w - 165, 10, 136, 18));
  EXPECT_FALSE(status->isEnabled());
  auto* alarm = qobject_cast<CBmpButton*>(dlg_->Control(1423));
  ASSERT_TRUE(alarm);
  EXPECT_EQ(alarm->geometry(), QRect(972, h - 113, 60, 77));
  EXPECT_EQ(alarm->toolTip(), En("IDS_STRALARM"));
  EXPECT_FALSE(alarm->StateOffBitmap().isNull());
  CColorTabCtrl* tabs = dlg_->TabStrip();
  ASSERT_TRUE(tabs);
  // The tabs are placed from the right edge and share a column of pixels with their neighbour: the
  // device tab ends at w - 177 + 36 = w - 141, while the area tab starts at w - 142.
  EXPECT_EQ(tabs->DeviceTab()->geometry(), QRect(w - 177, 55, 36, 22));
  EXPECT_EQ(tabs->AreaTab()->geometry(), QRect(w - 142, 55, 36, 22));
  EXPECT_EQ(tabs->PtzTab()->geometry(), QRect(w - 107, 55, 72, 22));
  EXPECT_EQ(tabs->Count(), 3);
  EXPECT_EQ(tabs->Item(0).title, En("IDS_DEVICE"));
  EXPECT_EQ(tabs->Item(1).title, QStringLiteral("Area"));
  // The page starts at the tabs' lower edge, 55 + 22 = 77, and ends at 77 + h - 194 = h - 117,
  // just above the alarm button's top at h - 113.
  EXPECT_EQ(tabs->CurrentPage()->geometry(), QRect(w - 184, 77, 173, h - 194));
  // The frame is composed at the screen's size; the video area stays black.
  EXPECT_EQ(dlg_->ComposedBackground().size(), QSize(w, h));
  // The pair of probes belongs together: a background that was left entirely black would pass this
  // one and fail the next, taken in the button strip.
  EXPECT_EQ(dlg_->ComposedBackground().pixel(300, 300), qRgb(0, 0, 0));
  EXPECT_NE(dlg_->ComposedBackground().pixel(300, 20), qRgb(0, 0, 0));
  // 64 windows laid out at start.
  const auto cells = PlaceGrid(64, 0, VideoArea(w, h, false));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dlg_->Grid().VideoWindow(i)->geometry(), cells[i]) << i;
  // No window showed a channel before: nothing to ask about reconnecting.
  for (const auto& seen : messages_.seen) EXPECT_NE(seen.text, En("IDS_MSGLASTCONNECTION"));
}

TEST_F(MainWindow, MenuTranslatedAndGreyedByRights) {
  // Rights are bit masks. The table shows that 0x40 or 0x100 alone is enough for local setup, and
  // that 0x1 by itself enables none of the six items. The order of `enabled` must match
  // `positions` and `keys` below.
  struct Case {
    int rights;
    std::vector<bool> enabled;  // device manager, playback, local setup, remote setup, e-map, log
  } cases[] = {
      {0x3FF, {true, true, true, true, true, true}},
      {0x1, {false, false, false, false, false, false}},
      {0x40, {false, false, true, false, false, false}},
      {0x100, {false, false, true, false, false, false}},
      {0x20 | 0x8 | 0x10, {true, false, false, false, true, true}},
      {0x4 | 0x200, {false, true, false, true, false, false}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh program, since the rights are handed over at opening.
    Open(c.rights);
    const QList<QAction*> top = dlg_->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), En("IDS_MENU_FILE"));
    EXPECT_EQ(top[1]->text(), En("IDS_MENU_TOOLS"));
    EXPECT_EQ(top[2]->text(), En("IDS_MENU_HELP"));
    EXPECT_EQ(top[0]->menu()->actions()[0]->text(), En("IDS_BTN_EXIT_SYSTEM"));
    EXPECT_EQ(top[2]->menu()->actions()[0]->text(), En("IDS_ABOUTBOX"));
    const QList<QAction*> tools = top[1]->menu()->actions();
    ASSERT_EQ(tools.size(), 9);  // the template's "Edit e-Map" is gone
    // Indexes of the six checked entries among the nine; 1, 3 and 5 are left out, and 1 is checked
    // below to be a separator.
    const int positions[] = {0, 2, 4, 6, 7, 8};
    const char* keys[] = {"IDS_BTN_DEVICE_MANAGE", "IDS_BTN_PLAYBACK", "IDS_BTN_LOCAL_SETUP",
                          "IDS_BTN_REMOTE_USER", "IDS_BTN_EMAP", "IDS_LOGQUERY"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(tools[positions[i]]->text(), En(keys[i]));
      EXPECT_EQ(tools[positions[i]]->isEnabled(), c.enabled[i]) << "rights " << c.rights << " item " << i;
    }
    EXPECT_TRUE(tools[1]->isSeparator());
    // Closed and released in TearDown's order before the next round opens another program in the
    // same folders. If an assertion leaves the loop early, TearDown does this instead.
    dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  }
}

TEST_F(MainWindow, LayoutButtonsPageThroughTheWindows) {
  Open();
  EXPECT_EQ(ShownIndexes(), Range(0, 63));
  std::vector<int> firsts;
  // Seven steps of nine reach 54. The next full step would start at 63 and leave eight cells
  // empty, so the page starts at 64 - 9 = 55 instead, overlapping the one before; the ninth press
  // wraps to 0.
  for (int i = 0; i < 9; ++i) {
    dlg_->OnLayout9();
    firsts.push_back(ShownIndexes().front());
    EXPECT_EQ(ShownIndexes().size(), 9u);
  }
  EXPECT_EQ(firsts, std::vector<int>({0, 9, 18, 27, 36, 45, 54, 55, 0}));
  dlg_->OnLayout36();
  EXPECT_EQ(ShownIndexes(), Range(0, 35));
  // A second page from 36 would run past window 63, so it is pulled back to 64 - 36 = 28.
  dlg_->OnLayout36();
  EXPECT_EQ(ShownIndexes(), Range(28, 63));
  // Changing to another layout shows the page that holds the current window, here the pulled-back
  // last page of nine.
  dlg_->Grid().SetCurrentWindow(63);
  dlg_->OnLayout9();
  EXPECT_EQ(ShownIndexes(), Range(55, 63));
  dlg_->OnLayout1();
  EXPECT_EQ(ShownIndexes(), std::vector<int>({63}));
  // Going to one window leaves the remembered grid size at 9 rather than storing 1.
  EXPECT_EQ(dlg_->Grid().LastMultiWindowCount(), 9);
  dlg_->OnLayout1();
  EXPECT_EQ(ShownIndexes(), std::vector<int>({0}));  // next window, wrapping
  // The page is the one holding window 63, made current above, although window 0 was on view.
  // Pages start at multiples of their size: 63 / 4 * 4 = 60, and for sixteen 63 / 16 * 16 = 48.
  dlg_->OnLayout4();
  EXPECT_EQ(ShownIndexes(), Range(60, 63));
  dlg_->OnLayout16();
  EXPECT_EQ(ShownIndexes(), Range(48, 63));
  dlg_->OnLayout64();
  EXPECT_EQ(ShownIndexes(), Range(0, 63));
  dlg_->Grid().SetLayoutByCount(6);  // not a button: laid out as 64
  EXPECT_EQ(ShownIndexes(), Range(0, 63));
  const auto cells = PlaceGrid(9, 0, VideoArea(dlg_->ScreenWidth(), dlg_->ScreenHeight(), false));
  // Brings the first page up, so that window i sits in cell i of the layout computed from 0.
  dlg_->Grid().SetCurrentWindow(0);
  dlg_->OnLayout9();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dlg_->Grid().VideoWindow(i)->geometry(), cells[i]);
}

TEST_F(MainWindow, FullScreenAndSingleWindowModes) {
  Open();
  const int w = dlg_->ScreenWidth(), h = dlg_->ScreenHeight();
  QWidget* exit_button = dlg_->Control(613);
  QWidget* player = dlg_->Control(1441);
  dlg_->OnLayout16();
  dlg_->OnFullScreen();
  QTest::qWait(50);
  EXPECT_TRUE(dlg_->Grid().IsFullScreen());
  EXPECT_TRUE(dlg_->IsChromeHidden());
  EXPECT_FALSE(dlg_->menuBar()->isVisible());
  EXPECT_FALSE(exit_button->isVisible());
  EXPECT_FALSE(dlg_->Control(614)->isVisible());
  EXPECT_FALSE(dlg_->Control(1423)->isVisible());
  EXPECT_FALSE(dlg_->TabStrip()->DeviceTab()->isVisible());
  EXPECT_TRUE(player->isVisible());  // the local player button stays
  // The same grid as before but placed over the whole screen, not over the video area that leaves
  // room for the controls.
  const auto full = PlaceGrid(16, 0, QRect(0, 0, w, h));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dlg_->Grid().VideoWindow(i)->geometry(), full[i]);
  dlg_->OnLayout4();  // refused in full screen
  EXPECT_EQ(ShownIndexes().size(), 16u);
  // Full screen to single window keeps the chrome hidden.
  dlg_->Grid().SetCurrentWindow(5);
  // Going straight from full screen to one window swaps the modes: single is set and full screen
  // cleared, yet the 16-window grid is still what Escape returns to.
  dlg_->Grid().ToggleMaximizeWindow(5, 16);
  EXPECT_TRUE(dlg_->Grid().IsSingleWindow());
  EXPECT_FALSE(dlg_->Grid().IsFullScreen());
  EXPECT_TRUE(dlg_->IsChromeHidden());
  EXPECT_EQ(ShownIndexes(), std::vector<int>({5}));
  EXPECT_EQ(dlg_->Grid().VideoWindow(5)->geometry(), QRect(0, 0, w, h));
  // Escape leaves the mode and brings the chrome back.
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  QTest::qWait(50);
  EXPECT_FALSE(dlg_->Grid().IsSingleWindow());
  EXPECT_FALSE(dlg_->IsChromeHidden());
  EXPECT_TRUE(dlg_->menuBar()->isVisible());
  EXPECT_TRUE(exit_button->isVisible());
  EXPECT_EQ(ShownIndexes(), Range(0, 15));
  // Single window from the grid, then Escape.
  dlg_->OnMaximizeWindow();
  EXPECT_TRUE(dlg_->Grid().IsSingleWindow());
  EXPECT_EQ(ShownIndexes(), std::vector<int>({5}));
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  EXPECT_EQ(ShownIndexes(), Range(0, 15));
  // Escape and Enter in grid mode change nothing and never close the window.
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  QTest::keyClick(dlg_.get(), Qt::Key_Return);
  EXPECT_FALSE(dlg_->IsClosed());
  EXPECT_EQ(ShownIndexes(), Range(0, 15));
  // Full screen toggled off by its own switch.
  dlg_->OnFullScreen();
  // Called while full screen is on, the toggle must both restore the grid and bring the controls
  // back.
  dlg_->Grid().ToggleFullScreen(dlg_->Grid().CurrentWindow(), 16);
  EXPECT_FALSE(dlg_->Grid().IsFullScreen());
  EXPECT_FALSE(dlg_->IsChromeHidden());
}

TEST_F(MainWindow, TabButtonsSelectPages) {
  Open();
  // The second argument tells press (0) from release (1). The return value is 0 either way, so
  // only the selected page shows whether the click counted.
  EXPECT_EQ(dlg_->OnTabButton(CColorTabCtrl::kAreaTabId, 1), 0);  // a release is ignored
  EXPECT_EQ(dlg_->TabStrip()->GetCurSel(), 0);
  EXPECT_EQ(dlg_->OnTabButton(CColorTabCtrl::kAreaTabId, 0), 0);
  EXPECT_EQ(dlg_->TabStrip()->GetCurSel(), 1);
  EXPECT_EQ(dlg_->OnTabButton(CColorTabCtrl::kPtzTabId, 0), 0);
  EXPECT_EQ(dlg_->TabStrip()->GetCurSel(), 2);
  EXPECT_EQ(dlg_->OnTabButton(CColorTabCtrl::kDeviceTabId, 0), 0);
  EXPECT_EQ(dlg_->TabStrip()->GetCurSel(), 0);
}

TEST_F(MainWindow, StatusFieldShowsClockAndLoad) {
  Open();
  SystemLoadInfo info;
  info.cpu_load = 25;
  dlg_->UpdateStatusText(info);
  const QString text = dlg_->StatusText();
  EXPECT_TRUE(text.startsWith(En("IDS_STRFILETIME") + QStringLiteral(":"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("  CPU: 25%"))) << text.toStdString();
  // The system monitor reports by itself about once a second.
  dlg_->UpdateStatusText(SystemLoadInfo{});
  const QString before = dlg_->StatusText();
  for (int i = 0; i < 100 && dlg_->StatusText() == before; ++i) QTest::qWait(100);
  EXPECT_NE(dlg_->StatusText(), before);
}

TEST_F(MainWindow, CloseSavesWindowsListAndWritesTheExitLine) {
  // A previous run's window assignment and a DVR that is still connected at exit.
  {
    DeviceLists old;
    old.areas.push_back(std::make_unique<_GroupInfo>());  // identifier 0, the device's area
    auto d = std::make_unique<_devInfo>();
    // The list holds this one device and no channel with the key 9 that window 2 is given below,
    // which is why that assignment is loaded but not saved again.
    d->id = 4;
    old.devices.push_back(std::move(d));
    old.windows[2].window = 2;
    old.windows[2].channel_id = 9;
    ASSERT_TRUE(SaveDeviceList("list.dat", old));
  }
  Open();
  ASSERT_EQ(dlg_->Directory().Lists().devices.size(), 1u);
  EXPECT_TRUE(dlg_->Directory().Lists().device_page_mode);
  EXPECT_EQ(dlg_->Directory().Lists().windows[2].channel_id, 9);
  struct CountingSession : test::FakeDeviceSession {
    explicit CountingSession(int* deleted) : deleted_(deleted) {}
    // Counts deletions through a pointer to the test's variable, because the session itself is
    // gone by the time the count is checked.
    ~CountingSession() override { ++*deleted_; }
    int* deleted_;
  };
  int deleted = 0;
  // Handed over as a raw pointer: closing the window must delete the session exactly once and
  // clear the field, and the test does not delete it.
  dlg_->Directory().Lists().devices[0]->session = new CountingSession(&deleted);
  // Sixty characters are more than a saved caption keeps; the check after loading expects the
  // first 47.
  dlg_->Grid().VideoWindow(3)->SetCaption(QString(60, QLatin1Char('x')));
  dlg_->OnClose();
  EXPECT_TRUE(dlg_->IsClosed());
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(dlg_->Directory().Lists().devices[0]->session, nullptr);
  DeviceLists saved;
  ASSERT_TRUE(LoadDeviceList("list.dat", &saved));
  ASSERT_EQ(saved.devices.size(), 1u);
  // The old list assigned only window 2, yet the saved one numbers all 64 entries and marks each
  // as having no channel with -1.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(saved.windows[i].window, i);
    EXPECT_EQ(saved.windows[i].channel_id, -1);  // channel 9 is no channel of the list
  }
  // Captions count from one, so window 0 is saved as "01" and window 63 as "64".
  EXPECT_STREQ(saved.windows[0].caption, (En("IDS_STRVIDEO") + "01").toUtf8().constData());
  EXPECT_STREQ(saved.windows[63].caption, (En("IDS_STRVIDEO") + "64").toUtf8().constData());
  EXPECT_EQ(std::string(saved.windows[3].caption), std::string(47, 'x'));
  const std::string log = palomer::test::ReadText("log.txt");
  EXPECT_NE(log.find("[" + En("IDS_SYSTEM_EXIT").toStdString() + "]{" + En("IDS_SYSTEM").toStdString() +
                     "}<Admin>\r\r\n"),
            std::string::npos);
  dlg_->OnClose();  // a second close changes nothing
  EXPECT_EQ(palomer::test::ReadText("log.txt"), log);
}

// A log.txt that cannot be written is told once in the notice window,
// however many lines of the run fail, through the program's log or a copy.
TEST_F(MainWindow, ALogThatCannotBeWrittenIsToldOnceInTheNoticeWindow) {
  Open();
  const std::string log = folders_.data + "log.txt";
  std::filesystem::remove(log);
  // A folder in the place of log.txt makes opening it for writing fail with EISDIR, the reason
  // expected in the notice. The file is removed first, as the folder could not be created over it.
  ASSERT_TRUE(std::filesystem::create_directory(log));
  const LogRecorder copy = dlg_->Operator().Log();  // as the recycler's thread holds it
  // Eight failing lines, four through each recorder; a copy that kept its own "already told" state
  // would add a second notice.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(dlg_->Operator().Log().Write("event", "object", "user"));
    EXPECT_FALSE(copy.Write("event", "object", "user"));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->NoticeWindow() != nullptr; }, 20000));
  // Delivers what is still queued, so that a repeated notice would be in the list before its lines
  // are counted.
  QCoreApplication::processEvents();
  const QStringList lines = dlg_->NoticeWindow()->Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], En("IDS_MSGLOGNOTWRITTEN").arg(QString::fromStdString(log), std::strerror(EISDIR)));
}

TEST_F(MainWindow, WithoutLanguageFilesEveryTextIsEmptyAndTheWindowStillRuns) {
  // Must come before Open(), which takes the folders. The slash is added because folder paths are
  // joined to file names by plain concatenation.
  folders_.program = palomer::test::ScratchDir("no_language_files") + "/";
  Open();
  EXPECT_TRUE(dlg_->menuBar()->actions()[0]->text().isEmpty());
  EXPECT_TRUE(qobject_cast<CButtonST*>(dlg_->Control(605))->text().isEmpty());
  EXPECT_EQ(dlg_->Grid().VideoWindow(0)->Title(), "01");  // the key of "Video" has no text
  dlg_->OnLayout4();
  EXPECT_EQ(ShownIndexes(), Range(0, 3));
  dlg_->OnClose();
  // The event and object texts come from the language files and are empty here, while the user
  // name does not and stays.
  EXPECT_NE(palomer::test::ReadText("log.txt").find("[]{}<Admin>\r\r\n"), std::string::npos);
}

TEST(MainWindowServices, SmallHelpers) {
  // Starts with old content and is reused for every case, so a split that appended to the list
  // instead of replacing it would fail.
  QStringList pieces{QStringLiteral("old")};
  const struct {
    const char* text;
    QStringList expect;
  } splits[] = {
      {"", {}},
      {",", {QString()}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {",a", {"", "a"}},
      {"abc", {"abc"}},
  };
  // Empty pieces at the front or in the middle are kept, but a separator at the very end adds
  // none: "a,b," gives two pieces, "," gives one empty piece and an empty text gives none.
  for (const auto& c : splits) {
    SplitString(QString::fromLatin1(c.text), QLatin1Char(','), &pieces);
    EXPECT_EQ(pieces, c.expect) << c.text;
  }
  EXPECT_TRUE(GetDefaultBackupPath().endsWith(QStringLiteral("/DVR/BACKUP/")));
  // Always two upper-case digits, with a leading zero below 16.
  EXPECT_EQ(CBrenvikDlg::ByteToHexText(10), QStringLiteral("0A"));
  EXPECT_EQ(CBrenvikDlg::ByteToHexText(255), QStringLiteral("FF"));
  EXPECT_EQ(CBrenvikDlg::ByteToHexText(0), QStringLiteral("00"));
}

}  // namespace
}  // namespace palomer
