// The live-view windows of the main window's grid with real sessions of a
// simulated DVR and a simulated camera: titles and frames, selection and
// drags, double-click layouts, the context menu for every kind of window,
// recording, snapshots, the commands that open other windows, and the
// DVR's preview rights, told apart from a rights query that failed.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>

#include "config/dlg_remote_setup.h"
#include "core/device_manager/device_manager_dialog.h"
#include "core/local_setup/dlg_local_setup.h"
#include "core/emap/emap_show_main.h"
#include "core/live_view/grid_layout.h"
#include "core/live_view/dlg_capture.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "core/emap/emap_services.h"
#include "frame/main_window/main_window.h"
#include "core/alarms/notice_dlg.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "live_view_fixture.h"
#include "playback/dlg_deal_remote_file.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/menu_resources.h"
#include "ui/video_static.h"

namespace palomer::test {
namespace {

namespace fs = std::filesystem;

const QColor kGreen(0, 255, 0), kWhite(255, 255, 255);

QColor FrameColour(QWidget* w) { return w->grab().toImage().pixelColor(0, w->height() / 2); }

// Enabled flags of the menu's positions 0, 2, 3 and 4 ('1' enabled).
std::string Enabled(CDlgVideoOutput* w) {
  std::unique_ptr<QMenu> menu = w->BuildContextMenu();
  const QList<QAction*> items = menu->actions();
  std::string out;
  for (int pos : {0, 2, 3, 4}) out += items[pos]->isEnabled() ? '1' : '0';
  return out;
}

std::vector<std::string> Texts(const MessageRecorder& m) {
  std::vector<std::string> out;
  for (const auto& r : m.seen) out.push_back(r.text.toStdString());
  return out;
}

std::vector<fs::path> FilesBelow(const std::string& folder) {
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

using LiveViewWindow = LiveViewTest;

TEST_F(LiveViewWindow, EmptyWindowsAreTitledByNumberAndTheSelectedOneIsGreen) {
  OpenMainWindow();
  CDlgVideoOutput* w7 = Window(7);
  EXPECT_EQ(w7->Title(), En("IDS_STRVIDEO") + "08");
  EXPECT_EQ(Window(0)->Title(), En("IDS_STRVIDEO") + "01");
  EXPECT_EQ(w7->ChannelKey(), -1);
  EXPECT_EQ(w7->GetChannel(), -1);
  EXPECT_EQ(w7->GetDeviceAddress(), "");
  EXPECT_FALSE(w7->IsRecording());
  // The surface leaves the title band and a one-pixel border.
  EXPECT_EQ(w7->Surface()->geometry(), QRect(1, 18, w7->width() - 2, w7->height() - 19));
  EXPECT_EQ(FrameColour(w7), kWhite);
  EXPECT_EQ(FrameColour(Window(0)), kGreen);
  QTest::mouseClick(w7, Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 7);
  EXPECT_EQ(FrameColour(w7), kGreen);
  EXPECT_EQ(FrameColour(Window(0)), kWhite);
  // The title is drawn in the frame's colour in the band.
  const QImage shot = w7->grab().toImage();
  int green = 0;
  for (int y = 2; y < 17; ++y)
    for (int x = 2; x < 60; ++x) green += shot.pixelColor(x, y).green() > 200 && shot.pixelColor(x, y).red() < 80;
  EXPECT_GT(green, 10);
}

TEST_F(LiveViewWindow, ADragEndingOnAnotherWindowPostsItsIndex) {
  OpenMainWindow();
  CDlgVideoOutput* w3 = Window(3);
  CDlgVideoOutput* w5 = Window(5);
  const QPoint on5 = w3->mapFromGlobal(w5->mapToGlobal(QPoint(20, 30)));
  // Pressed and released on window 3: nothing is posted.
  QTest::mousePress(w3, Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_TRUE(dlg_->Grid().IsDragging());
  EXPECT_EQ(dlg_->Grid().DragSource(), 3);
  QTest::mouseRelease(w3, Qt::LeftButton, {}, QPoint(22, 31));
  QTest::qWait(20);
  EXPECT_FALSE(dlg_->Grid().IsDragging());
  EXPECT_EQ(dlg_->Grid().LastVideoWindowSelect(), -1);
  // Pressed on 3, released over 5: WM_VIDEOWND_SELECT with 5, posted.
  QTest::mousePress(w3, Qt::LeftButton, {}, QPoint(20, 30));
  QTest::mouseRelease(w3, Qt::LeftButton, {}, on5);
  EXPECT_EQ(dlg_->Grid().LastVideoWindowSelect(), -1) << "posted, not sent";
  QTest::qWait(20);
  EXPECT_EQ(dlg_->Grid().LastVideoWindowSelect(), 5);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 3);
  EXPECT_EQ(dlg_->Grid().OnVideoWindowSelect(0, 64), -1);
  EXPECT_EQ(dlg_->Grid().OnVideoWindowSelect(0, -1), -1);
}

TEST_F(LiveViewWindow, DoubleClickShowsTheWindowAloneAndGoesBack) {
  OpenMainWindow();
  dlg_->OnLayout9();
  ASSERT_EQ(dlg_->Grid().WindowCount(), 9);
  const QRect area = VideoArea(dlg_->ScreenWidth(), dlg_->ScreenHeight(), false);
  QTest::mouseClick(Window(4), Qt::LeftButton, {}, QPoint(20, 30));
  QTest::mouseDClick(Window(4), Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 1);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 4);
  EXPECT_EQ(Window(4)->geometry(), area);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(Window(i)->isVisible(), i == 4) << i;
  // Back to the nine windows that hold window 4.
  QTest::mouseDClick(Window(4), Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 9);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(Window(i)->isVisible(), i < 9) << i;
  // In full screen a double click leaves full screen, in the same layout.
  dlg_->OnFullScreen();
  ASSERT_TRUE(dlg_->Grid().IsFullScreen());
  QTest::mouseDClick(Window(2), Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_FALSE(dlg_->Grid().IsFullScreen());
  EXPECT_EQ(dlg_->Grid().WindowCount(), 9);
  // Single-window full screen too.
  dlg_->OnMaximizeWindow();
  ASSERT_TRUE(dlg_->Grid().IsSingleWindow());
  QTest::mouseDClick(Window(2), Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_FALSE(dlg_->Grid().IsSingleWindow());
  EXPECT_EQ(dlg_->Grid().WindowCount(), 9);
  // The menu's full-screen items toggle the modes for the window.
  Window(6)->OnCommand(CDlgVideoOutput::kCmdMultiFullScreen);
  EXPECT_TRUE(dlg_->Grid().IsFullScreen());
  {
    std::unique_ptr<QMenu> menu = Window(6)->BuildContextMenu();
    EXPECT_EQ(menu->actions()[6]->text(), En("IDS_BTN_EXIT_MUL_WINDOW_FULL"));
    EXPECT_EQ(menu->actions()[7]->text(), En("IDS_BTN_SINGLE_WINDOW_FULL"));
  }
  Window(6)->OnCommand(CDlgVideoOutput::kCmdMultiFullScreen);
  EXPECT_FALSE(dlg_->Grid().IsFullScreen());
  Window(6)->OnCommand(CDlgVideoOutput::kCmdSingleFullScreen);
  EXPECT_TRUE(dlg_->Grid().IsSingleWindow());
  EXPECT_TRUE(Window(6)->isVisible());
  EXPECT_EQ(Window(6)->BuildContextMenu()->actions()[7]->text(), En("IDS_BTN_EXIT_SINGLE_WINDOW_FULL"));
  Window(6)->OnCommand(CDlgVideoOutput::kCmdSingleFullScreen);
  EXPECT_FALSE(dlg_->Grid().IsSingleWindow());
}

// The context menu offers what each window may do: an empty window, a DVR
// with and without its capability bits, and a camera without the snapshot
// right.
struct MenuCase {
  const char* name;
  bool dvr;
  std::int32_t capability;  // DVR
  bool snapshot_right;      // camera
  const char* shown;        // positions 0, 2, 3, 4 while showing the channel
  const char* recording;    // the same after record start ("" when it cannot record)
  bool snapshot_written;
  std::vector<std::string> messages;  // message boxes of record start, record stop and snapshot
  bool ptz_sent;
};

const std::string kDenied = En("IDS_MSGPERMISSIONDENIED").toStdString();

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class LiveViewMenu : public LiveViewTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(LiveViewMenu, EnabledItemsAndWhatTheyDo) {
  const MenuCase c = GetParam();
  std::array<std::uint8_t, 15> rights{};
  rights.fill(1);
  rights[3] = c.snapshot_right ? 1 : 0;  // byte 75
  if (c.dvr)
    StartDvr({c.capability, true});
  else
    StartCamera(&rights);
  WriteDeviceList();
  OpenMainWindow();
  CDlgVideoOutput* empty = Window(1);
  EXPECT_EQ(Enabled(empty), "0000");
  Connect(c.dvr ? kDvrId : kCameraId);
  const int key = c.dvr ? DvrChannelKey(0) : CameraChannelKey(0);
  CDlgVideoOutput* w = Window(0);
  ASSERT_EQ(Show(0, key), 0);
  ASSERT_TRUE(WaitForPictures(0));
  EXPECT_EQ(Enabled(w), c.shown) << c.name;
  const QString name = QString::fromUtf8(Channel(key)->name);
  EXPECT_EQ(w->Title(), name);
  messages_.seen.clear();

  w->OnCommand(CDlgVideoOutput::kCmdStartRecord);
  if (*c.recording) {
    EXPECT_TRUE(w->IsRecording());
    EXPECT_EQ(Enabled(w), c.recording);
    EXPECT_EQ(w->Title(), name + "   R");
    w->OnCommand(CDlgVideoOutput::kCmdStopRecord);
    EXPECT_FALSE(w->IsRecording());
    EXPECT_EQ(w->Title(), name);
  } else {
    EXPECT_FALSE(w->IsRecording());
    EXPECT_EQ(w->Title(), name);
  }
  const std::string capture = dlg_->GetCapturePath().toStdString();
  bool preview_opened = false;
  OnModal([](QWidget* m) { return qobject_cast<CDlgCapture*>(m) != nullptr; },
          [&](QWidget* m) {
            preview_opened = true;
            m->close();
          });
  w->OnCommand(CDlgVideoOutput::kCmdSnapshot);
  EXPECT_EQ(preview_opened, c.snapshot_written);
  EXPECT_EQ(FilesBelow(capture).size(), c.snapshot_written ? 1u : 0u);
  EXPECT_EQ(Texts(messages_), c.messages);
  // The log has a record line when recording began and a snapshot line when one was written.
  const std::string log = ReadText(folders_.data + "log.txt");
  EXPECT_EQ(log.find("[" + En("IDS_RECORD").toStdString().replace(En("IDS_RECORD").indexOf("%d"), 2, "1") + LogObject()) !=
                std::string::npos,
            *c.recording != 0);
  EXPECT_EQ(log.find(LogObject()) != std::string::npos, *c.recording != 0 || c.snapshot_written);

  // PTZ: a DVR needs its PTZ capability bit, a camera its PTZ right.
  messages_.seen.clear();
  constexpr int kCameraPtzCode = 0x2001;
  w->Ptz(c.dvr ? 21 : kCameraPtzCode, 3, 0);
  int sent = 0;
  if (c.dvr) {
    dvr_->WaitUntil([&] { return !dvr_->Requests(24).empty(); }, std::chrono::milliseconds(c.ptz_sent ? 5000 : 200));
    sent = static_cast<int>(dvr_->Requests(24).size());
  } else {
    for (const auto& command : camera_->Commands()) sent += command.request.code == kCameraPtzCode;
  }
  EXPECT_EQ(sent, c.ptz_sent ? 1 : 0) << c.name;
  EXPECT_EQ(Texts(messages_), c.ptz_sent ? std::vector<std::string>{} : std::vector<std::string>{kDenied}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveViewMenu,
    ::testing::Values(MenuCase{"DVR with every capability", true, 0x1F, true, "1101", "1011", true, {}, true},
                      MenuCase{"DVR with PTZ only", true, 0x1, true, "1000", "", false, {kDenied, kDenied}, true},
                      MenuCase{"DVR with the recording bit only", true, 0x2, true, "1101", "1011", true, {}, false},
                      MenuCase{"camera with every right", false, 0, true, "1101", "1011", true, {}, true},
                      MenuCase{"camera without the snapshot right", false, 0, false, "1101", "", false,
                               {kDenied, kDenied}, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(LiveViewWindow, SnapshotWritesTheBmpOfThePictureAndShowsThePreview) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  ASSERT_EQ(Show(2, DvrChannelKey(1)), 0);
  ASSERT_TRUE(WaitForPictures(2));
  QString caption;
  QSize preview_size;
  OnModal([](QWidget* m) { return qobject_cast<CDlgCapture*>(m) != nullptr; },
          [&](QWidget* m) {
            caption = m->windowTitle();
            preview_size = m->frameGeometry().size();
            m->close();
          });
  Window(2)->OnSnapshot();
  const auto files = FilesBelow(dlg_->GetCapturePath().toStdString());
  ASSERT_EQ(files.size(), 1u);
  // <capture>/IP_127.0.0.1/ch_02/YYYYMMDDhhmmss.bmp
  EXPECT_EQ(files[0].parent_path().filename(), "ch_02");
  EXPECT_EQ(files[0].parent_path().parent_path().filename(), "IP_127.0.0.1");
  EXPECT_EQ(files[0].filename().string().size(), 18u);
  EXPECT_EQ(caption.toStdString(), files[0].string());
  EXPECT_EQ(preview_size, QSize(352, 288));
  std::string out;
  ASSERT_EQ(RunCommand({"identify", "-format", "%w %h", files[0].string()}, &out), 0) << out;
  EXPECT_EQ(out, "352 288");
  EXPECT_EQ(ReadFileBytes(files[0].string()).size(), 54u + 352u * 288u * 3u);
  EXPECT_NE(ReadText(folders_.data + "log.txt").find(LogObject()), std::string::npos);
}

// A record or snapshot that cannot start writes nothing, shows no "R" and
// says why: a window that has shown no picture, a record or capture folder
// that cannot be made (a plain file stands where it belongs), from the
// window's menu and from the toolbar's record-all button. A recording whose
// folder takes no file waits for it, as after a failed write: it is wanted,
// writes no file and says that it begins once the folder takes one.
enum class Action { kRecord, kToolbarRecord, kSnapshot };
enum class Blocked { kNothing, kRecordFolder, kCaptureFolder };

struct CannotStartCase {
  const char* name;
  bool dvr;
  bool pictures;
  Blocked blocked;
  Action action;
  const char* reason;
};

void PrintTo(const CannotStartCase& c, std::ostream* os) { *os << c.name; }

class CannotStart : public LiveViewTest, public ::testing::WithParamInterface<CannotStartCase> {};

TEST_P(CannotStart, WritesNothingAndSaysWhy) {
  const CannotStartCase c = GetParam();
  if (c.dvr)
    StartDvr({0x1F, c.pictures});
  else
    StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  Connect(c.dvr ? kDvrId : kCameraId);
  const int key = c.dvr ? DvrChannelKey(0) : CameraChannelKey(0);
  ASSERT_EQ(Show(0, key), 0);
  CDlgVideoOutput* w = Window(0);
  if (c.pictures) {
    ASSERT_TRUE(WaitForPictures(0));
  } else {
    EXPECT_FALSE(w->HasPicture());  // the stream runs (the start succeeded) and brings none
  }
  const std::string record = dlg_->GetRecordPath().toStdString();
  const std::string capture = dlg_->GetCapturePath().toStdString();
  const std::string blocked =
      c.blocked == Blocked::kRecordFolder ? record : c.blocked == Blocked::kCaptureFolder ? capture : "";
  if (!blocked.empty()) {
    fs::path plain = fs::path(blocked);
    if (plain.filename().empty()) plain = plain.parent_path();
    fs::remove_all(plain);
    std::ofstream(plain) << "not a folder";
  }
  messages_.seen.clear();
  bool preview = false;
  OnModal([](QWidget* m) { return qobject_cast<CDlgCapture*>(m) != nullptr; },
          [&](QWidget* m) {
            preview = true;
            m->close();
          });
  const QString name = QString::fromUtf8(Channel(key)->name);
  switch (c.action) {
    case Action::kRecord: w->OnCommand(CDlgVideoOutput::kCmdStartRecord); break;
    case Action::kToolbarRecord: dlg_->OnRecordAll(); break;
    case Action::kSnapshot: w->OnCommand(CDlgVideoOutput::kCmdSnapshot); break;
  }
  ASSERT_EQ(messages_.seen.size(), 1u) << c.name;
  const QString reason = En(c.reason);
  // A record folder that takes no file is named, with the system's reason,
  // instead of the window, and written to the log.
  const std::string where = record + ": " + std::strerror(ENOTDIR);
  if (blocked == record)
    EXPECT_EQ(messages_.seen[0].text, reason + "\n" + QString::fromStdString(where));
  else if (c.action == Action::kToolbarRecord)
    EXPECT_EQ(messages_.seen[0].text, name + ": " + reason);  // the window's title names it
  else
    EXPECT_EQ(messages_.seen[0].text, reason);
  EXPECT_FALSE(preview);
  EXPECT_EQ(w->Title(), name);
  EXPECT_EQ(w->IsRecording(), blocked == record);
  EXPECT_FALSE(w->WritesRecordFile());
  if (blocked != record) {
    EXPECT_TRUE(FilesBelow(record).empty());
  }
  if (blocked != capture) {
    EXPECT_TRUE(FilesBelow(capture).empty());
  }
  const std::string log = ReadText(folders_.data + "log.txt");
  EXPECT_EQ(log.find(LogObject()), std::string::npos) << log;
  EXPECT_EQ(log.find("[" + reason.toStdString() + "]{" + where + "}") != std::string::npos, blocked == record)
      << log;
  if (c.action == Action::kToolbarRecord) dlg_->OnRecordAll();  // back to its first state
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CannotStart,
    ::testing::Values(
        CannotStartCase{"record without a picture", true, false, Blocked::kNothing, Action::kRecord,
                        "IDS_RECORD_NO_PICTURE"},
        CannotStartCase{"toolbar record without a picture", true, false, Blocked::kNothing, Action::kToolbarRecord,
                        "IDS_RECORD_NO_PICTURE"},
        CannotStartCase{"snapshot without a picture", true, false, Blocked::kNothing, Action::kSnapshot,
                        "IDS_SNAPSHOT_NO_PICTURE"},
        CannotStartCase{"DVR record folder blocked", true, true, Blocked::kRecordFolder, Action::kRecord,
                        "IDS_RECORD_WAITS_FOR_FOLDER"},
        CannotStartCase{"camera record folder blocked", false, true, Blocked::kRecordFolder, Action::kRecord,
                        "IDS_RECORD_WAITS_FOR_FOLDER"},
        CannotStartCase{"camera toolbar record folder blocked", false, true, Blocked::kRecordFolder,
                        Action::kToolbarRecord, "IDS_RECORD_WAITS_FOR_FOLDER"},
        CannotStartCase{"DVR capture folder blocked", true, true, Blocked::kCaptureFolder, Action::kSnapshot,
                        "IDS_SNAPSHOT_CANNOT_WRITE"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(LiveViewWindow, ClosingAndRemovingEmptyTheWindow) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  CDlgVideoOutput* w = Window(0);
  ASSERT_EQ(Show(0, DvrChannelKey(3)), 0);
  ASSERT_TRUE(WaitForPictures(0));
  EXPECT_EQ(w->GetChannel(), 3);
  EXPECT_EQ(w->GetDeviceAddress(), "127.0.0.1");
  EXPECT_TRUE(w->Surface()->HasPicture());
  DeviceSession* session = Device(kDvrId)->session;
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->IsLive(3));
  // A recording channel is not removed.
  w->StartRecord();
  ASSERT_TRUE(w->IsRecording());
  messages_.seen.clear();
  EXPECT_EQ(w->RemoveChannel(DvrChannelKey(3)), 1);
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_STOP_RECORDING").toStdString()});
  EXPECT_TRUE(w->IsActive());
  w->StopRecord();
  EXPECT_EQ(w->RemoveChannel(12345), -1);
  w->OnCommand(CDlgVideoOutput::kCmdRemove);
  EXPECT_EQ(w->ChannelKey(), -1);
  EXPECT_FALSE(w->IsActive());
  EXPECT_EQ(w->GetChannel(), -1);
  EXPECT_EQ(w->Title(), En("IDS_STRVIDEO") + "01");
  EXPECT_FALSE(session->IsLive(3));
  EXPECT_EQ(Channel(DvrChannelKey(3))->window, nullptr);
  EXPECT_FALSE(w->Surface()->HasPicture());
  QTest::qWait(200);
  EXPECT_FALSE(w->Surface()->HasPicture()) << "no picture of the closed channel comes back";
  const std::string log = ReadText(folders_.data + "log.txt");
  EXPECT_NE(log.find(En("IDS_DISCONNECT").toStdString().replace(En("IDS_DISCONNECT").indexOf("%d"), 2, "4") +
                     LogObject()),
            std::string::npos)
      << log;
}

TEST_F(LiveViewWindow, StartingNeedsTheLiveViewRightASessionAndAChannelOfTheDevice) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow(0x3FF & ~0x1);
  Connect(kDvrId);
  DeviceSession* session = Device(kDvrId)->session;
  EXPECT_EQ(Window(0)->StartChannel(session, 0, 0, "admin", "admin"), -1);
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()});
  dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  messages_.seen.clear();
  OpenMainWindow();
  Connect(kDvrId);
  session = Device(kDvrId)->session;
  EXPECT_EQ(Window(0)->StartChannel(nullptr, 0, 0, "admin", "admin"), -1);
  EXPECT_EQ(Window(0)->StartChannel(session, 4, 0, "admin", "admin"), -2) << "the DVR has 4 channels";
  EXPECT_EQ(Window(0)->StartChannel(session, 0, 0, "admin", "wrong"), -2);
  EXPECT_FALSE(Window(0)->IsActive());
  EXPECT_TRUE(messages_.seen.empty());
  // A window that shows a channel lets it go before it shows another.
  ASSERT_EQ(Window(0)->StartChannel(session, 0, 0, "admin", "admin"), 0);
  ASSERT_EQ(Window(0)->StartChannel(session, 1, 0, "admin", "admin"), 0);
  EXPECT_FALSE(session->IsLive(0));
  EXPECT_TRUE(session->IsLive(1));
  ASSERT_TRUE(WaitForPictures(0));
}

TEST_F(LiveViewWindow, CommandsThatOpenOtherWindowsTestTheRightsFirst) {
  struct Case {
    int command;
    int right;
  } cases[] = {{CDlgVideoOutput::kCmdLocalSetup, 0x40 | 0x80 | 0x100},
               {CDlgVideoOutput::kCmdRemoteSetup, 0x200},
               {CDlgVideoOutput::kCmdDeviceManager, 0x20},
               {CDlgVideoOutput::kCmdPlayback, 0x4},
               {CDlgVideoOutput::kCmdEMap, 0x8}};
  // Runs a command; true when it opened a modal window (which is closed).
  const auto OpensModal = [this](int command) {
    bool shown = false;
    QTimer close_modal;
    QObject::connect(&close_modal, &QTimer::timeout, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (qobject_cast<CDlgDeviceMana*>(m) || qobject_cast<palomer::CDlgLocalSetup*>(m) ||
          qobject_cast<palomer::config::CDlgRemoteSetup*>(m) || qobject_cast<CDlgDealRemoteFile*>(m)) {
        shown = true;
        static_cast<QDialog*>(m)->reject();
      }
    });
    close_modal.start(20);
    Window(0)->OnCommand(command);
    return shown;
  };
  OpenMainWindow(0x1);
  for (const Case& c : cases) {
    messages_.seen.clear();
    Window(0)->OnCommand(c.command);
    EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()}) << c.command;
  }
  dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  for (const Case& c : cases) {
    // One of the rights is enough.
    const int one = c.right & -c.right;
    OpenMainWindow(0x1 | one);
    messages_.seen.clear();
    // The device manager, the local setup, the remote configuration and the
    // playback windows open modally (and are closed here); the electronic
    // map's window opens beside the main window.
    const bool opens = c.command != CDlgVideoOutput::kCmdEMap;
    EXPECT_EQ(OpensModal(c.command), opens) << c.command;
    EXPECT_TRUE(messages_.seen.empty()) << c.command;
    if (!opens) {
      ASSERT_NE(dlg_->Map().Window(), nullptr);
      EXPECT_TRUE(dlg_->Map().Window()->isVisible());
    }
    dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  }
}

// The main window's toolbar buttons and menu items: each tests its right,
// then opens its window (the remote configuration, playback, map or log
// query window) or, for the local file player that cannot start here, says so.
TEST_F(LiveViewWindow, ToolbarAndMenuCommandsTestTheRightsFirst) {
  struct Case {
    int button;
    int menu_item;  // 0: the command has no menu item
    int right;
    const char* says;  // with the right: the message; null: a window opens
  } cases[] = {{CBrenvikDlg::kBtnPlayback, CBrenvikDlg::kCmdPlayback, 0x4, nullptr},
               {CBrenvikDlg::kBtnRemoteSetup, CBrenvikDlg::kCmdRemoteSetup, 0x200, nullptr},
               {CBrenvikDlg::kBtnEMap, CBrenvikDlg::kCmdEMap, 0x8, nullptr},
               {CBrenvikDlg::kBtnLogQuery, CBrenvikDlg::kCmdLogQuery, 0x10, nullptr},
               {CBrenvikDlg::kBtnLocalPlayer, 0, 0x2, "IDS_LOCAL_PLAY_FAILED"}};
  const auto menu_item = [this](int id) -> QAction* {
    for (QAction* popup : dlg_->menuBar()->actions())
      if (popup->menu())
        for (QAction* a : popup->menu()->actions())
          if (palomer::ui::MenuItemId(a) == id) return a;
    return nullptr;
  };
  const auto run = [&](const Case& c, bool from_menu) {
    messages_.seen.clear();
    if (from_menu) {
      QAction* a = menu_item(c.menu_item);
      EXPECT_NE(a, nullptr) << c.menu_item;
      if (a) a->trigger();
    } else {
      auto* b = qobject_cast<QAbstractButton*>(dlg_->Control(c.button));
      EXPECT_NE(b, nullptr) << c.button;
      if (b) b->click();
    }
    return Texts(messages_);
  };
  const auto close = [this] {
    dlg_->OnClose();
    dlg_.reset();
    app_.reset();
  };
  OpenMainWindow(0x1);
  for (const Case& c : cases) {
    EXPECT_EQ(run(c, false), std::vector<std::string>{En("IDS_NOAUTH").toStdString()}) << c.button;
    if (c.menu_item == 0) continue;
    // The menu grays the item; choosing it anyway does nothing.
    ASSERT_NE(menu_item(c.menu_item), nullptr) << c.menu_item;
    EXPECT_FALSE(menu_item(c.menu_item)->isEnabled()) << c.menu_item;
    EXPECT_TRUE(run(c, true).empty()) << c.menu_item;
  }
  close();
  for (const Case& c : cases) {
    OpenMainWindow(0x1 | (c.right & -c.right));  // one of the rights is enough
    for (bool from_menu : {false, true}) {
      if (from_menu && c.menu_item == 0) continue;
      if (c.button == CBrenvikDlg::kBtnEMap) {
        // The electronic map's window: the button shows it, the menu hides it again.
        EXPECT_TRUE(run(c, from_menu).empty());
        ASSERT_NE(dlg_->Map().Window(), nullptr);
        EXPECT_EQ(dlg_->Map().Window()->isVisible(), !from_menu);
        continue;
      }
      if (c.button == CBrenvikDlg::kBtnRemoteSetup || c.button == CBrenvikDlg::kBtnPlayback) {
        QString title;
        QTimer close_modal;
        QObject::connect(&close_modal, &QTimer::timeout, [&] {
          QWidget* m = QApplication::activeModalWidget();
          if (qobject_cast<palomer::config::CDlgRemoteSetup*>(m) || qobject_cast<CDlgDealRemoteFile*>(m)) {
            title = m->windowTitle();
            static_cast<QDialog*>(m)->reject();
          }
        });
        close_modal.start(20);
        EXPECT_TRUE(run(c, from_menu).empty()) << (from_menu ? " menu" : " button");
        EXPECT_EQ(title, En(c.button == CBrenvikDlg::kBtnPlayback ? "IDS_BTN_PLAYBACK" : "IDS_CHLSETTING"));
        continue;
      }
      const std::vector<std::string> says =
          c.says ? std::vector<std::string>{En(c.says).toStdString()} : std::vector<std::string>{};
      EXPECT_EQ(run(c, from_menu), says) << c.button << (from_menu ? " menu" : " button");
    }
    close();
  }
}

TEST_F(LiveViewWindow, TheSnapshotButtonTakesTheSelectedWindowsPicture) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  ASSERT_EQ(Show(1, DvrChannelKey(2)), 0);
  ASSERT_TRUE(WaitForPictures(1));
  dlg_->Grid().SetCurrentWindow(0);  // an empty window: nothing to take
  auto* capture = qobject_cast<QAbstractButton*>(dlg_->Control(CBrenvikDlg::kBtnCapture));
  ASSERT_NE(capture, nullptr);
  capture->click();
  EXPECT_TRUE(FilesBelow(dlg_->GetCapturePath().toStdString()).empty());
  dlg_->Grid().SetCurrentWindow(1);
  OnModal([](QWidget* m) { return qobject_cast<CDlgCapture*>(m) != nullptr; }, [](QWidget* m) { m->close(); });
  capture->click();
  const auto files = FilesBelow(dlg_->GetCapturePath().toStdString());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path().filename(), "ch_03");
}

TEST_F(LiveViewWindow, RightClickSelectsTheWindowAndRunsTheChosenItem) {
  OpenMainWindow(0x1);
  QTimer::singleShot(200, [] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions())
        if (a->data().toInt() == CDlgVideoOutput::kCmdDeviceManager) menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    }
  });
  QTest::mousePress(Window(9), Qt::RightButton, {}, QPoint(20, 30));
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 9);
  EXPECT_FALSE(dlg_->Grid().IsDragging());
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()});
}

// Preview rights of the DVR's user: channels whose byte is 0 are not decoded
// while the gate is closed. A query the device refuses grants nothing: the
// window says the preview is not permitted, the notice list names the
// device and no channel opens; the next answer opens it.
TEST_F(LiveViewWindow, PreviewRightsOfTheDeviceUserGateTheDecoding) {
  StartDvr();
  // The user list: the gate's enable byte at 205.
  std::vector<std::uint8_t> users(240, 0);
  std::memcpy(users.data(), "admin", 5);
  users[205] = 1;
  dvr_->mctp().Store("QZ_ZOPT_SYS_USERMNG_GetUserList", "", {users, 1});
  // The reply: "guest" then "admin"; admin may see every channel but 0.
  std::vector<std::uint8_t> reply(240, 0);
  std::memcpy(reply.data(), "guest", 5);
  std::memcpy(reply.data() + 9, "admin", 5);
  reply[72] = 1;
  for (int ch = 0; ch < 16; ++ch) reply[80 + 16 + ch] = ch == 0 ? 0 : 1;
  dvr_->mctp().Store("QZ_ZOPT_SYS_GetUserPrewPri", "", {reply, 1});
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  ASSERT_EQ(Show(1, DvrChannelKey(1)), 0);
  EXPECT_EQ(Window(0)->PreviewBytes()[0], 0);
  EXPECT_EQ(Window(0)->PreviewBytes()[1], 1);
  ASSERT_TRUE(WaitForPictures(1, 10));
  EXPECT_EQ(Window(0)->Sink()->Presented(), 0) << "channel 0 is not decoded";
  // The device refuses the query now.
  dvrsim::MctpSimScript refuse;
  refuse.status = 500;
  dvr_->mctp().PushScript(refuse);
  messages_.seen.clear();
  EXPECT_NE(Show(2, DvrChannelKey(2)), 0);
  EXPECT_EQ(Window(2)->Session(), nullptr);
  EXPECT_EQ(Window(2)->PreviewBytes(), (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{kDenied});
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  const QStringList notices = dlg_->NoticeWindow()->Lines();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QStringLiteral("DVR(127.0.0.1)"))) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].endsWith(En("IDS_MSGPERMISSIONDENIED"))) << notices[0].toStdString();
  // The next answer opens it.
  messages_.seen.clear();
  ASSERT_EQ(Show(2, DvrChannelKey(2)), 0);
  EXPECT_EQ(Window(2)->PreviewBytes()[2], 1);
  EXPECT_TRUE(WaitForPictures(2, 3));
  EXPECT_TRUE(messages_.seen.empty());
}

// A rights query that fails on the way says nothing of the account: the
// channel is told as one that could not start, with the cause (no answer
// within the call's time, the connection cut before or during the answer,
// an answer that cannot be read), and no box says the preview is not
// permitted; only the device's own refusal (a status or a return code it
// sends) does. Nothing is granted either way, and the next answer opens
// the channel.
TEST_F(LiveViewWindow, OnlyTheDevicesRefusalOfTheRightsQuerySaysTheAccountIsNotAllowed) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  struct Case {
    const char* what;
    dvrsim::MctpSimScript script;
    const char* cause;  // the key of the cause told; null: the device refused
  };
  dvrsim::MctpSimScript silent;
  silent.no_answer = true;
  dvrsim::MctpSimScript closes;
  closes.close_after = 0;
  dvrsim::MctpSimScript closes_midway;
  closes_midway.close_after = 40;
  dvrsim::MctpSimScript endless_header;
  endless_header.raw = std::vector<std::uint8_t>(3000, 'x');
  dvrsim::MctpSimScript status;
  status.status = 500;
  dvrsim::MctpSimScript return_code;
  return_code.return_code = "7";
  const Case cases[] = {
      {"the device does not answer", silent, "IDS_LIVE_NO_ANSWER"},
      {"the device closes before answering", closes, "IDS_LIVE_CONNECTION_CUT"},
      {"the device closes part-way through the answer", closes_midway, "IDS_LIVE_CONNECTION_CUT"},
      {"an answer that cannot be read", endless_header, "IDS_LIVE_ANSWER_UNUSABLE"},
      {"the device refuses with a status", status, nullptr},
      {"the device refuses with a return code", return_code, nullptr},
  };
  const QString device = QString::fromUtf8(Device(kDvrId)->display);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dvr_->mctp().PushScript(c.script);
    messages_.seen.clear();
    const int notices_before = dlg_->NoticeWindow() ? static_cast<int>(dlg_->NoticeWindow()->Lines().size()) : 0;
    EXPECT_NE(Show(2, DvrChannelKey(2)), 0);
    EXPECT_EQ(Window(2)->Session(), nullptr);
    EXPECT_EQ(Window(2)->PreviewBytes(), (std::array<std::uint8_t, 16>{})) << "nothing granted";
    ASSERT_NE(dlg_->NoticeWindow(), nullptr);
    const QStringList notices = dlg_->NoticeWindow()->Lines();
    ASSERT_EQ(notices.size(), notices_before + 1);
    if (c.cause) {
      const QString told = device + QStringLiteral(" ") + En("IDS_CHANNEL") + QStringLiteral("3: ") +
                           En("IDS_LIVE_NOT_STARTED") + QStringLiteral(" (") + En(c.cause) + QStringLiteral(")");
      EXPECT_TRUE(notices.back().endsWith(told)) << notices.back().toStdString();
      EXPECT_TRUE(messages_.seen.empty()) << ::testing::PrintToString(Texts(messages_));
    } else {
      EXPECT_TRUE(notices.back().endsWith(device + QStringLiteral(" ") + En("IDS_MSGPERMISSIONDENIED")))
          << notices.back().toStdString();
      EXPECT_EQ(Texts(messages_), std::vector<std::string>{kDenied});
    }
    // The next answer opens it.
    messages_.seen.clear();
    ASSERT_EQ(Show(2, DvrChannelKey(2)), 0);
    EXPECT_EQ(Window(2)->PreviewBytes()[2], 1);
    EXPECT_TRUE(messages_.seen.empty());
  }
}

TEST_F(LiveViewWindow, CameraSoundNeedsTheSoundRightAndTheSelectedWindow) {
  std::array<std::uint8_t, 15> rights{};
  rights.fill(1);
  rights[6] = 0;  // byte 78: live sound
  StartCamera(&rights);
  WriteDeviceList();
  OpenMainWindow();
  Connect(kCameraId);
  ASSERT_EQ(Show(5, CameraChannelKey(0)), 0);
  // Not the selected window: nothing happens.
  Window(5)->SoundOn();
  EXPECT_TRUE(messages_.seen.empty());
  QTest::mouseClick(Window(5), Qt::LeftButton, {}, QPoint(20, 30));
  ASSERT_EQ(dlg_->Grid().CurrentWindow(), 5);
  Window(5)->SoundOn();
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{kDenied});
  // While the main window's sound is on, a window does not switch it again.
  messages_.seen.clear();
  dlg_->Grid().SetSoundState(1);
  Window(5)->SoundOn();
  EXPECT_TRUE(messages_.seen.empty());
  // Selecting another window switches the main window's sound state off.
  QTest::mouseClick(Window(6), Qt::LeftButton, {}, QPoint(20, 30));
  EXPECT_EQ(dlg_->Grid().SoundState(), 0);
}

TEST(SnapshotPreview, ShowsTheFileStretchedWithItsPathAsCaption) {
  const std::string dir = ScratchDir("snapshot_preview");
  const QString path = QString::fromStdString(dir + "/20140305140709.bmp");
  QImage picture(704, 576, QImage::Format_RGB888);
  picture.fill(QColor(200, 30, 40));
  ASSERT_TRUE(picture.save(path, "BMP"));
  CDlgCapture preview;
  preview.SetPath(path);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  EXPECT_EQ(preview.windowTitle(), path);
  EXPECT_EQ(preview.frameGeometry().size(), QSize(352, 288));
  const QImage shot = preview.grab().toImage();
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 30, 40));
  EXPECT_EQ(shot.pixelColor(1, 1), QColor(200, 30, 40));
  // The file is gone: the window keeps its caption and paints no picture.
  std::filesystem::remove(path.toStdString());
  preview.update();
  QTest::qWait(50);
  const QImage empty = preview.grab().toImage();
  EXPECT_NE(empty.pixelColor(empty.width() / 2, empty.height() / 2), QColor(200, 30, 40));
  EXPECT_EQ(preview.windowTitle(), path);
}

// Live view from a list.dat naming a simulated DVR with four channels and a
// simulated camera: channels start in chosen windows of the grid, the
// windows' sinks receive decoded pictures, the titles are the channels'
// names (with the recording mark), and a screenshot of the four live
// windows is kept for a person to look at.
TEST_F(LiveViewWindow, FourLiveWindowsFromAListFileOnTheScreen) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  ASSERT_EQ(dlg_->Directory().Lists().devices.size(), 2u);
  ASSERT_EQ(dlg_->Directory().Lists().channels.size(), 5u);
  Connect(kDvrId);
  Connect(kCameraId);
  dlg_->OnLayout4();
  // Windows 0 to 2 show DVR channels 3, 1 and 2; window 3 the camera.
  ASSERT_EQ(Show(0, DvrChannelKey(2)), 0);
  ASSERT_EQ(Show(1, DvrChannelKey(0)), 0);
  ASSERT_EQ(Show(2, DvrChannelKey(1)), 0);
  ASSERT_EQ(Show(3, CameraChannelKey(0)), 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForPictures(i, 25)) << "window " << i;
  Window(1)->StartRecord();
  EXPECT_EQ(Window(0)->Title(), "DVR(127.0.0.1)_Ch03");
  EXPECT_EQ(Window(1)->Title(), "DVR(127.0.0.1)_Ch01   R");
  EXPECT_EQ(Window(2)->Title(), "DVR(127.0.0.1)_Ch02");
  EXPECT_EQ(Window(3)->Title(), "Camera(127.0.0.1)_Ch01");
  EXPECT_EQ(Window(4)->Title(), En("IDS_STRVIDEO") + "05");
  EXPECT_EQ(Window(0)->GetChannel(), 2);
  EXPECT_EQ(Window(3)->GetChannel(), 0);
  for (int i = 0; i < 4; ++i) {
    // The sink got pictures of the clip, scaled to the window's surface.
    EXPECT_GE(Window(i)->Sink()->Presented(), 25);
    EXPECT_TRUE(Window(i)->Surface()->HasPicture());
  }
  Window(0)->OnLButtonDown();
  Window(0)->OnLButtonUp();
  QTest::qWait(300);
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string shot = std::string(dir ? dir : ".") + "/palomer-live-four-windows.png";
  std::string out;
  ASSERT_EQ(RunCommand({"import", "-window", "root", shot}, &out), 0) << out;
  const QImage screen(QString::fromStdString(shot));
  ASSERT_FALSE(screen.isNull());
  for (int i = 0; i < 4; ++i) {
    // The middle of each window's picture is lit and not one flat colour.
    const QRect r(Window(i)->Surface()->mapToGlobal(QPoint(0, 0)), Window(i)->Surface()->size());
    std::set<QRgb> colours;
    int lit = 0;
    for (int y = r.top() + r.height() / 4; y < r.bottom() - r.height() / 4; y += 9)
      for (int x = r.left() + r.width() / 4; x < r.right() - r.width() / 4; x += 9) {
        const QRgb c = screen.pixel(x, y);
        colours.insert(c);
        lit += qGray(c) > 30;
      }
    EXPECT_GT(lit, 20) << "window " << i;
    EXPECT_GT(colours.size(), 5u) << "window " << i;
  }
  // The recording is a file the record folder holds while it is written.
  EXPECT_FALSE(Device(kDvrId)->session->RecordFilePath(0).empty());
  Window(1)->StopRecord();
}

}  // namespace
}  // namespace palomer::test
