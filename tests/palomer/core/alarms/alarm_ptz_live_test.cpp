// The PTZ page and the alarm handling against the simulated DVR and camera,
// through the main window: each pad button sends its exact request (press
// and release, presets included), picture steps reach DVR windows, camera
// windows answer with the reminder; alarm reports of both devices fill the
// alarm list, switch the alarm button, bring the alarmed window forward
// within the polling interval and pop up in the tray.
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/alarm_switching.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/live_view/dlg_video_output.h"
#include "frame/main_window/main_window.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/device_tree/page_device.h"
#include "core/ptz/ptz_page.h"
#include "../gui/english_ui_texts.h"
#include "live_view/live_view_fixture.h"
#include "mkstream.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/bmp_button.h"
#include "ui/color_tab_ctrl.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class AlarmPtzLive : public LiveViewTest {
 protected:
  // Press and release of a pad button as the page reports them.
  void Click(int id) {
    dlg_->OnPtzButton(id, kPtzPressed);
    dlg_->OnPtzButton(id, kPtzReleased);
  }
  void SetPreset(const char* text) { dlg_->PtzPage()->PresetEdit()->setText(QString::fromLatin1(text)); }
  // The PTZ requests (command 24) the DVR received: {channel, action, value}.
  std::vector<std::array<std::uint32_t, 3>> DvrPtz() const {
    std::vector<std::array<std::uint32_t, 3>> out;
    for (const auto& r : dvr_->Requests(24)) {
      EXPECT_EQ(r.bytes.size(), 500u);
      if (r.bytes.size() < 52) continue;
      for (std::size_t at = 32; at < 52; at += 4) EXPECT_EQ(Le32(r.bytes, at), 0u);
      out.push_back({Le32(r.bytes, 20), Le32(r.bytes, 24), Le32(r.bytes, 28)});
    }
    return out;
  }
  // Commands the camera received after the first `skip`: code and payload.
  std::vector<ipcsim::Request> CameraCommands(std::size_t skip) const {
    std::vector<ipcsim::Request> out;
    const auto log = camera_->Commands();
    for (std::size_t i = skip; i < log.size(); ++i) out.push_back(log[i].request);
    return out;
  }
  // The camera's stream sends these messages after its first picture.
  void CameraMessages(std::vector<std::pair<int, std::string>> messages) {
    ipcsim::LiveBehaviour b;
    for (auto& u : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) b.video_frames.push_back(u.bytes);
    b.audio = ReadFileBytes(Fixture("g711u_8k"));
    b.fps = 25;
    b.close_at_limit = false;
    for (auto& [type, text] : messages) b.messages.emplace_back(type, std::vector<std::uint8_t>(text.begin(), text.end()));
    camera_->live().SetBehaviour(b);
  }
  int Rows() const { return g_pAlarmShowDlg ? g_pAlarmShowDlg->RowCount() : -1; }
  CBmpButton* AlarmButton() const { return qobject_cast<CBmpButton*>(dlg_->Control(CBrenvikDlg::kAlarmButton)); }
  void PushDvrAlarm(std::uint16_t motion, std::uint16_t sensor) {
    dvr_->alarms().Push(dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(motion, sensor), false));
  }

  EnglishUiTexts texts_;
};

TEST_F(AlarmPtzLive, EveryPadButtonSendsItsDvrRequestOnPressAndRelease) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  ASSERT_EQ(Show(5, DvrChannelKey(2)), 0);
  dlg_->Grid().SetCurrentWindow(5);
  SetPreset("37");
  // Each action goes out on a connection of its own: one at a time.
  std::vector<std::array<std::uint32_t, 3>> want;
  auto expect_sent = [&](int id, int state, std::array<std::uint32_t, 3> request) {
    dlg_->OnPtzButton(id, state);
    want.push_back(request);
    ASSERT_TRUE(WaitFor([&] { return dvr_->Requests(24).size() >= want.size(); }, 20s)) << id;
    EXPECT_EQ(DvrPtz(), want) << id << " " << state;
  };
  const struct {
    int id;
    std::uint32_t press;
  } moves[] = {{1406, 1}, {1407, 7}, {1408, 5}, {1409, 3}, {1411, 13}, {1412, 14},
               {1413, 9}, {1414, 10}, {1415, 12}, {1416, 11}};
  for (const auto& m : moves) {
    expect_sent(m.id, kPtzPressed, {2, m.press, 37});
    expect_sent(m.id, kPtzReleased, {2, 0, 37});
  }
  // Presets act on press only: go to 17, set 15, clear 16.
  SetPreset("256");
  expect_sent(1417, kPtzPressed, {2, 17, 256});
  dlg_->OnPtzButton(1417, kPtzReleased);
  expect_sent(1418, kPtzPressed, {2, 15, 256});
  dlg_->OnPtzButton(1418, kPtzReleased);
  expect_sent(1419, kPtzPressed, {2, 16, 256});
  dlg_->OnPtzButton(1419, kPtzReleased);
  QTest::qWait(200);
  EXPECT_EQ(DvrPtz(), want);

  // Picture steps change the window's own values and send nothing.
  CDlgVideoOutput* w = Window(5);
  for (int i = 0; i < 3; ++i) Click(1421);
  Click(1424);
  Click(1420);
  Click(1423);
  Click(1423);
  EXPECT_EQ(w->Brightness(), 50 + 15 - 5);
  EXPECT_EQ(w->Contrast(), 10 + 2 - 4);
  QTest::qWait(200);
  EXPECT_EQ(dvr_->Requests(24).size(), want.size());

  // A number out of range or no number: the standard message, nothing sent;
  // a release stops with the last valid number.
  messages_.seen.clear();
  SetPreset("300");
  dlg_->OnPtzButton(1406, kPtzPressed);
  SetPreset("x1");
  dlg_->OnPtzButton(1418, kPtzPressed);
  ASSERT_EQ(messages_.seen.size(), 2u);
  EXPECT_EQ(messages_.seen[0].text, "Please enter an integer between 0 and 256.");
  EXPECT_EQ(messages_.seen[1].text, "Please enter an integer.");
  expect_sent(1406, kPtzReleased, {2, 0, 256});
  QTest::qWait(200);
  EXPECT_EQ(DvrPtz(), want);

  // No selected window index in range: -1; other control numbers do nothing.
  EXPECT_EQ(dlg_->OnPtzButton(1410, kPtzPressed), 0);
  EXPECT_EQ(dlg_->OnPtzButton(1442, kPtzPressed), 0);
}

TEST_F(AlarmPtzLive, PadButtonsOnAnEmptyWindowSendNothing) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  dlg_->Grid().SetCurrentWindow(9);
  for (int id : {1406, 1417, 1421}) Click(id);
  EXPECT_EQ(Window(9)->Brightness(), 50);
  QTest::qWait(300);
  EXPECT_TRUE(dvr_->Requests(24).empty());
  EXPECT_TRUE(messages_.seen.empty());
}

// After a preview from the tree each handled press is written to the
// operation log under the previewed device; releases are not.
TEST_F(AlarmPtzLive, PressesAfterATreePreviewAreLogged) {
  StartDvr();
  WriteDeviceList("Site");
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(4);
  dlg_->Directory().DevicePage()->OnDoubleClickTree(dlg_->Directory().DeviceTree()->FindItem(kItemChannel, DvrChannelKey(1)));
  ASSERT_EQ(dlg_->Preview().LastPreviewSucceeded(), 1);
  ASSERT_EQ(dlg_->Grid().CurrentWindow(), 4);
  auto ptz_lines = [&] {
    std::vector<std::string> out;
    for (const std::string& line : LogLines())
      if (line.find("PTZ_") != std::string::npos || line.find("BRI_") != std::string::npos) out.push_back(line);
    return out;
  };
  SetPreset("3");
  for (int id : {1406, 1417, 1421}) Click(id);
  ASSERT_TRUE(WaitFor([&] { return dvr_->Requests(24).size() >= 3; }, 20s));
  const std::vector<std::string> lines = ptz_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("[PTZ_UP" + LogObject()), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[PTZ_PRESETCALL" + LogObject()), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("[BRI_UP" + LogObject()), std::string::npos) << lines[2];
  // A refused preset number is neither sent nor logged.
  SetPreset("999");
  dlg_->OnPtzButton(1418, kPtzPressed);
  EXPECT_EQ(ptz_lines().size(), 3u);
}

TEST_F(AlarmPtzLive, EveryPadButtonSendsItsCameraCommandAndColourButtonsRemind) {
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kCameraId);
  ASSERT_EQ(Show(6, CameraChannelKey(0)), 0);
  dlg_->Grid().SetCurrentWindow(6);
  SetPreset("5");
  const std::size_t before = camera_->Commands().size();
  const struct {
    int id;
    std::uint32_t press;
  } moves[] = {{1406, 4097}, {1407, 4099}, {1408, 4098}, {1409, 4100}, {1411, 4106}, {1412, 4105},
               {1413, 4104}, {1414, 4103}, {1415, 4102}, {1416, 4101}};
  std::vector<std::uint32_t> want;
  for (const auto& m : moves) {
    Click(m.id);
    want.push_back(m.press);
    want.push_back(4107);
  }
  auto commands = CameraCommands(before);
  std::vector<std::uint32_t> codes;
  for (const auto& c : commands) {
    codes.push_back(c.code);
    // The command record: 16, channel, 40, 40.
    ASSERT_EQ(c.payload.size(), 16u);
    EXPECT_EQ(Le32(c.payload, 0), 16u);
    EXPECT_EQ(Le32(c.payload, 4), 0u);
    EXPECT_EQ(Le32(c.payload, 8), 40u);
    EXPECT_EQ(Le32(c.payload, 12), 40u);
  }
  EXPECT_EQ(codes, want);

  // Go to preset 5: the table is read and written back with state 2 and number 5.
  std::size_t mark = camera_->Commands().size();
  Click(1417);
  commands = CameraCommands(mark);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].code, 0x1000001Cu);
  EXPECT_EQ(commands[1].code, 290u);
  ASSERT_EQ(commands[1].payload.size(), 780u);
  EXPECT_EQ(commands[1].payload[12 + 5], 2);
  EXPECT_EQ(commands[1].payload[268 + 5], 5);
  // Set preset 5: state 0.
  mark = camera_->Commands().size();
  Click(1418);
  commands = CameraCommands(mark);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].code, 290u);
  EXPECT_EQ(commands[1].payload[12 + 5], 0);
  EXPECT_EQ(commands[1].payload[268 + 5], 5);
  // Clear preset: the camera takes no clearing; nothing is written.
  mark = camera_->Commands().size();
  Click(1419);
  for (const auto& c : CameraCommands(mark)) EXPECT_NE(c.code, 290u);

  // Picture buttons on a camera window: the reminder, nothing sent.
  messages_.seen.clear();
  mark = camera_->Commands().size();
  for (int id : {1420, 1423, 1421, 1424}) Click(id);
  ASSERT_EQ(messages_.seen.size(), 4u);
  for (const auto& m : messages_.seen) EXPECT_EQ(m.text, En("IDS_COLORSETREMINDER"));
  EXPECT_EQ(camera_->Commands().size(), mark);
  EXPECT_EQ(Window(6)->Brightness(), 50);
  EXPECT_EQ(Window(6)->Contrast(), 10);
}

TEST_F(AlarmPtzLive, DvrAlarmsFillTheListAndBringTheWindowForwardWithinTheInterval) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  Connect(kDvrId);
  for (int c = 0; c < 4; ++c) ASSERT_EQ(Show(c, DvrChannelKey(c)), 0);
  dlg_->Grid().SetLayoutByCount(4);
  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  // The interval runs from the window's start: a short one here.
  dlg_->AlarmSwitch().SetAlarmPollMd(1);
  dlg_->AlarmSwitch().SetAlarmPollIo(1);
  dlg_->AlarmSwitch().SetAlarmPollInterval(100);
  QTest::qWait(300);
  ASSERT_EQ(AlarmButton()->GetState(), 1);

  // A motion alarm on channel 3: its window alone, a row, the button.
  PushDvrAlarm(1u << 2, 0);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }, 20s));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 0), "127.0.0.1");
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 2), "3");
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 3), En("IDS_MOVINGALARM"));
  EXPECT_EQ(AlarmButton()->GetState(), 0);
  EXPECT_EQ(dlg_->Grid().WindowCount(), 1);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 2);
  EXPECT_TRUE(Window(2)->isVisible());
  EXPECT_FALSE(Window(0)->isVisible());

  // Within the interval a sensor alarm on channel 2 adds rows only.
  dlg_->AlarmSwitch().SetAlarmPollInterval(20000);
  dlg_->Grid().SetLayoutByCount(4);
  PushDvrAlarm(0, 1u << 1);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }, 20s));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 3), En("IDS_SENSORALARM"));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 4);

  // Past the interval it switches.
  dlg_->AlarmSwitch().SetAlarmPollInterval(100);
  QTest::qWait(300);
  PushDvrAlarm(0, 1u << 1);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 3; }, 20s));
  EXPECT_EQ(dlg_->Grid().WindowCount(), 1);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 1);

  // In the tray a motion alarm pops up; sensor rows come first.
  g_NidAlarmDlg.Create(dlg_.get());
  g_NidAlarmDlg.OnClose();
  dlg_->SetInTray(true);
  PushDvrAlarm(1u << 3, 1u << 3);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 5; }, 20s));
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 3), En("IDS_SENSORALARM"));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 3), En("IDS_MOVINGALARM"));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 2), "4");
  EXPECT_TRUE(g_NidAlarmDlg.IsVisible());
  EXPECT_EQ(g_NidAlarmDlg.Device(), "127.0.0.1");
  EXPECT_EQ(g_NidAlarmDlg.AlarmType(), En("IDS_MOVINGALARM"));
  EXPECT_EQ(g_NidAlarmDlg.AlarmTime(), g_pAlarmShowDlg->Text(0, 1));
  g_NidAlarmDlg.DestroyWindow();
}

TEST_F(AlarmPtzLive, CameraAlarmMessagesFillTheListAndBringTheWindowForward) {
  StartCamera();
  CameraMessages({{105, "1-MOTION|on"}, {106, "1-INPUT|on"}});
  WriteDeviceList();
  OpenMainWindow();
  Connect(kCameraId);
  dlg_->AlarmSwitch().SetAlarmPollMd(1);
  dlg_->AlarmSwitch().SetAlarmPollInterval(100);
  QTest::qWait(300);
  g_NidAlarmDlg.Create(dlg_.get());
  g_NidAlarmDlg.OnClose();
  dlg_->SetInTray(true);
  dlg_->Grid().SetCurrentWindow(0);
  ASSERT_EQ(Show(10, CameraChannelKey(0)), 0);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }, 20s));
  // The motion message first (channel 1), then the sensor message.
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 0), "127.0.0.1");
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 2), "1");
  EXPECT_EQ(g_pAlarmShowDlg->Text(1, 3), En("IDS_MOVINGALARM"));
  EXPECT_EQ(g_pAlarmShowDlg->Text(0, 3), En("IDS_SENSORALARM"));
  EXPECT_EQ(AlarmButton()->GetState(), 0);
  EXPECT_EQ(dlg_->Grid().WindowCount(), 1);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 10);
  // Both pop up; the pop-up shows the last.
  EXPECT_TRUE(g_NidAlarmDlg.IsVisible());
  EXPECT_EQ(g_NidAlarmDlg.AlarmType(), En("IDS_SENSORALARM"));
  g_NidAlarmDlg.DestroyWindow();
}

// The main window with the device tree holding the DVR and the camera, four
// channels previewed from the tree playing, and the alarm list after a few
// alarms, kept for a person to look at.
TEST_F(AlarmPtzLive, ScreenshotOfFourLiveWindowsAndTheAlarmList) {
  StartDvr();
  StartCamera();
  WriteDeviceList("Site");
  OpenMainWindow();
  CDoubleClkTreeCtrl* tree = dlg_->Directory().DeviceTree();
  ASSERT_TRUE(tree);
  ASSERT_TRUE(dlg_->Directory().DevicePage()->isVisible());
  dlg_->OnLayout4();
  // Each double-click connects the device when needed and plays the channel
  // in the next free window from the selected one.
  dlg_->Grid().SetCurrentWindow(0);
  for (int key : {DvrChannelKey(0), DvrChannelKey(1), DvrChannelKey(2), CameraChannelKey(0)}) {
    QTreeWidgetItem* item = tree->FindItem(kItemChannel, key);
    ASSERT_TRUE(item) << key;
    dlg_->Directory().DevicePage()->OnDoubleClickTree(item);
  }
  EXPECT_EQ(Window(0)->ChannelKey(), DvrChannelKey(0));
  EXPECT_EQ(Window(3)->ChannelKey(), CameraChannelKey(0));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForPictures(i, 25)) << "window " << i;
  tree->expandAll();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Site"));
  for (int id : {kDvrId, kCameraId})
    EXPECT_EQ(DeviceTreeBase::ItemImage(tree->FindItem(kItemDevice, id)), kImageDeviceConnected) << id;
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree->FindItem(kItemChannel, DvrChannelKey(3))), kImageChannelIdle);
  EXPECT_EQ(DeviceTreeBase::ItemImage(tree->FindItem(kItemChannel, CameraChannelKey(0))), kImageChannelLive);

  ASSERT_TRUE(dvr_->alarms().WaitForSubscribers(1, 10s));
  PushDvrAlarm(1u << 1, 0);
  PushDvrAlarm(0, (1u << 0) | (1u << 2));
  ASSERT_TRUE(WaitFor([&] { return Rows() == 3; }, 20s));
  // The alarm button shows the list and goes back to its quiet picture.
  QTest::mouseClick(AlarmButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return g_pAlarmShowDlg->isVisible(); }, 5s));
  QTest::qWait(500);
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string shot = std::string(dir ? dir : ".") + "/palomer-main-alarm-list.png";
  std::string out;
  ASSERT_EQ(RunCommand({"import", "-window", "root", shot}, &out), 0) << out;
  const QImage screen(QString::fromStdString(shot));
  ASSERT_FALSE(screen.isNull());
  // The alarm list's rows are drawn in red over the bottom of the grid.
  const QRect list(g_pAlarmShowDlg->List()->viewport()->mapToGlobal(QPoint(0, 0)),
                   g_pAlarmShowDlg->List()->viewport()->size());
  int red = 0;
  for (int y = list.top(); y < list.top() + 60 && y < screen.height(); ++y)
    for (int x = list.left(); x < list.left() + 300 && x < screen.width(); ++x) {
      const QRgb c = screen.pixel(x, y);
      red += qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
    }
  EXPECT_GT(red, 20);

  // The PTZ page in place of the device page.
  dlg_->OnTabButton(CColorTabCtrl::kPtzTabId, 0);
  ASSERT_TRUE(WaitFor([&] { return dlg_->PtzPage()->isVisible(); }, 5s));
  QTest::qWait(300);
  const std::string ptz = std::string(dir ? dir : ".") + "/palomer-main-ptz-page.png";
  ASSERT_EQ(RunCommand({"import", "-window", "root", ptz}, &out), 0) << out;
  const QImage with_page(QString::fromStdString(ptz));
  ASSERT_FALSE(with_page.isNull());
  // The page shows its own picture (the up button's place is not the panel's flat colour).
  const QPoint up = dlg_->PtzPage()->mapToGlobal(QPoint(70 + 17, 48 + 17));
  EXPECT_NE(with_page.pixel(up), with_page.pixel(dlg_->PtzPage()->mapToGlobal(QPoint(5, 200))));
}

}  // namespace
}  // namespace palomer::test
