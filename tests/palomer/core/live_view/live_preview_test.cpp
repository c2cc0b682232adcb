// The main window's live preview control with a simulated DVR (4 channels)
// and a simulated camera: the device tree's states, double-click and drag
// previews, a device dropped on the grid, the saved channels at start-up
// (started past a device that cannot be connected, kept when declined),
// the stream choice and the tree's context menu, the toolbar's record and
// sound buttons, the automatic sequence, and group drops.
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/alarms/notice_dlg.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "base_services/le_bytes.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "core/device_tree/page_device.h"
#include "devices/dvr_session.h"
#include "live_view_fixture.h"
#include "ui/colour_button.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"

namespace palomer::test {
namespace {

// Devices this test adds beside the simulators: one whose port nobody
// listens on but whose address answers echo requests, one whose address
// stays silent. Echo requests are answered by the test, never sent.
constexpr int kRefusingId = 3, kSilentId = 4, kOffId = 5;
constexpr int kRefusingChannel = 300, kSilentChannel = 400, kOffChannel = 500;
constexpr const char* kSilentAddress = "192.0.2.1";

std::uint16_t UnusedPort() {
  // A port that was free a moment ago; nothing listens there.
  dvrsim::DvrSim probe;
  if (!probe.Start()) return 1;
  const std::uint16_t port = probe.port();
  probe.Stop();
  return port;
}

class LivePreview : public LiveViewTest {
 protected:
  void SetUp() override {
    LiveViewTest::SetUp();
    CDoubleClkTreeCtrl::SetDefaultPinger(
        [](const std::string& address, int, int) { return address == "127.0.0.1"; });
  }
  void TearDown() override {
    LiveViewTest::TearDown();
    CDoubleClkTreeCtrl::SetDefaultPinger({});
  }

  // A DVR entry beside the simulators: "<name>(<address>)" with `channels`
  // channels keyed from `first_key`.
  struct ExtraDevice {
    int id;
    std::string name, address;
    std::uint16_t media_port, command_port;
    int channels, first_key;
  };
  // The simulators' list with an area above them, the extra devices, and
  // the windows' saved assignment.
  void WriteList(const std::vector<ExtraDevice>& extras, const std::vector<std::pair<int, int>>& windows) {
    WriteDeviceList("Site");
    DeviceLists lists;
    ASSERT_TRUE(LoadDeviceList("list.dat", &lists));
    for (const ExtraDevice& e : extras) {
      const std::string display = e.name + "(" + e.address + ")";
      auto d = std::make_unique<_devInfo>();
      d->id = e.id;
      d->kind = kDeviceKindDvr;
      le::SetText(d->address, e.address);
      le::SetText(d->name, e.name);
      le::SetText(d->display, display);
      d->media_port = e.media_port;
      d->command_port = e.command_port;
      d->user = "admin";
      d->password = "admin";
      d->channel_count = static_cast<std::uint8_t>(e.channels);
      for (int c = 0; c < e.channels; ++c) {
        auto ch = std::make_unique<_ChnlInfo>();
        ch->id = e.first_key + c;
        ch->device_id = e.id;
        ch->channel = static_cast<std::uint8_t>(c);
        le::SetText(ch->name, display + "_Ch0" + std::to_string(c + 1));
        lists.channels.push_back(std::move(ch));
      }
      lists.devices.push_back(std::move(d));
    }
    for (const auto& [window, key] : windows) lists.windows[static_cast<std::size_t>(window)].channel_id = key;
    std::string error;
    ASSERT_TRUE(SaveDeviceList("list.dat", lists, &error)) << error;
  }
  // The list with the two extra devices of one channel each: one refusing,
  // one silent.
  void WriteTreeList(const std::vector<std::pair<int, int>>& windows = {}) {
    const std::uint16_t refusing = UnusedPort();
    WriteList({{kRefusingId, "Extra3", "127.0.0.1", refusing, refusing, 1, kRefusingChannel},
               {kSilentId, "Extra4", kSilentAddress, 9, 9, 1, kSilentChannel}},
              windows);
  }
  // The 64 windows' keys of an assignment of (window, key) pairs.
  static std::vector<int> KeysOf(const std::vector<std::pair<int, int>>& windows) {
    std::vector<int> keys(64, -1);
    for (const auto& [window, key] : windows) keys[static_cast<std::size_t>(window)] = key;
    return keys;
  }

  // The keys and the captions of the lists' 64 window-assignment records.
  static std::vector<int> SavedKeys(const DeviceLists& lists) {
    std::vector<int> keys;
    for (const auto& w : lists.windows) keys.push_back(w.channel_id);
    return keys;
  }
  static std::vector<std::string> SavedCaptions(const DeviceLists& lists) {
    std::vector<std::string> captions;
    for (const auto& w : lists.windows) captions.emplace_back(w.caption, strnlen(w.caption, sizeof(w.caption)));
    return captions;
  }

  CDoubleClkTreeCtrl* Tree() { return dlg_->Directory().DeviceTree(); }
  QTreeWidgetItem* Item(int kind, int id) { return Tree()->FindItem(kind, id); }
  int Image(int kind, int id) { return DeviceTreeBase::ItemImage(Item(kind, id)); }
  bool Plays(int index) { return Window(index)->Session() != nullptr && Window(index)->IsActive(); }
  std::vector<int> Keys() {
    std::vector<int> out;
    for (int i = 0; i < 64; ++i) out.push_back(Window(i)->ChannelKey());
    return out;
  }
  void DoubleClick(int kind, int id) {
    QTreeWidgetItem* item = Item(kind, id);
    ASSERT_TRUE(item);
    dlg_->Directory().DevicePage()->OnDoubleClickTree(item);
  }
  // Drags a tree item with the mouse and lets it go over window `index`.
  void Drag(int kind, int id, int index) {
    CDoubleClkTreeCtrl* tree = Tree();
    QTreeWidgetItem* item = Item(kind, id);
    ASSERT_TRUE(item);
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    tree->scrollToItem(item);
    QWidget* view = tree->viewport();
    const QPoint from = tree->visualItemRect(item).center();
    const QPoint to = view->mapFromGlobal(Window(index)->mapToGlobal(Window(index)->rect().center()));
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(12, 12));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    QTest::qWait(20);  // the drop arrives queued
  }
};

TEST_F(LivePreview, TreeShowsConnectedAnsweringAndSilentDevicesAndDoubleClickPreviews) {
  StartDvr();
  StartCamera();
  WriteTreeList();
  OpenMainWindow();
  ASSERT_TRUE(Tree());
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* site = Tree()->topLevelItem(0);
  EXPECT_EQ(site->text(0), QStringLiteral("Site"));
  EXPECT_EQ(site->childCount(), 4);
  EXPECT_EQ(Item(kItemDevice, kDvrId)->childCount(), 4);

  // A double-click on a channel shows it in the selected window.
  dlg_->Grid().SetCurrentWindow(5);
  DoubleClick(kItemChannel, DvrChannelKey(2));
  EXPECT_TRUE(Plays(5));
  EXPECT_EQ(Window(5)->ChannelKey(), DvrChannelKey(2));
  EXPECT_EQ(Window(5)->Title(), QStringLiteral("DVR(127.0.0.1)_Ch03"));
  EXPECT_EQ(Channel(DvrChannelKey(2))->window, Window(5));
  EXPECT_EQ(dlg_->Preview().LastPreviewSucceeded(), 1);
  EXPECT_EQ(dlg_->Preview().CurrentLogSubject().toStdString(), "DVR (127.0.0.1:" + std::to_string(dvr_->port()) + ")");
  ASSERT_TRUE(WaitForPictures(5));
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[Preview Success Chn3 Connect" + LogObject()), std::string::npos) << log.back();

  // The probe's pictures: connected 10, answering 12, silent 11; the
  // channel on live view 0, the others 1.
  ASSERT_TRUE(WaitFor([&] { return Image(kItemDevice, kRefusingId) == kImageDeviceReachable; }));
  ASSERT_TRUE(WaitFor([&] { return Tree()->Probe().Passes() >= 2; }));
  EXPECT_EQ(Image(kItemDevice, kDvrId), kImageDeviceConnected);
  EXPECT_EQ(Image(kItemDevice, kSilentId), kImageDeviceOff);
  EXPECT_EQ(Image(kItemDevice, kCameraId), kImageDeviceReachable);
  EXPECT_EQ(Image(kItemChannel, DvrChannelKey(2)), kImageChannelLive);
  EXPECT_EQ(Image(kItemChannel, DvrChannelKey(0)), kImageChannelIdle);

  // Previewing it again selects its window and opens no second one.
  dlg_->Grid().SetCurrentWindow(0);
  Tree()->SetCurrentActionItem(Item(kItemChannel, DvrChannelKey(2)));
  EXPECT_EQ(dlg_->Preview().PreviewTreeItem(kItemChannel), 2);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 5);
  const std::vector<int> keys = Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), DvrChannelKey(2)), 1);

  // A camera channel, and a device that refuses the connection.
  dlg_->Grid().SetCurrentWindow(6);
  DoubleClick(kItemChannel, CameraChannelKey(0));
  EXPECT_TRUE(Plays(6));
  dlg_->Grid().SetCurrentWindow(7);
  Tree()->SetCurrentActionItem(Item(kItemChannel, kRefusingChannel));
  EXPECT_EQ(dlg_->Preview().PreviewTreeItem(kItemChannel), -2);
  EXPECT_EQ(Window(7)->ChannelKey(), -1);
  EXPECT_EQ(Device(kRefusingId)->session, nullptr);
  ASSERT_TRUE(WaitForPictures(6));
}

TEST_F(LivePreview, PreviewPlacesTheChannelInTheNextFreeWindowAfterTheSelectedOne) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(3);
  DoubleClick(kItemChannel, DvrChannelKey(0));
  dlg_->Grid().SetCurrentWindow(3);  // occupied now
  DoubleClick(kItemChannel, DvrChannelKey(1));
  EXPECT_EQ(Window(3)->ChannelKey(), DvrChannelKey(0));
  EXPECT_EQ(Window(4)->ChannelKey(), DvrChannelKey(1));
  EXPECT_TRUE(Plays(4));
  // With every window after the selected one taken, nothing is placed.
  for (int i = 60; i < 64; ++i) Window(i)->SetChannelKey(9000 + i);
  dlg_->Grid().SetCurrentWindow(61);
  DoubleClick(kItemChannel, DvrChannelKey(2));
  const std::vector<int> keys = Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), DvrChannelKey(2)), 0);
}

TEST_F(LivePreview, DraggingAChannelPreviewsItInTheWindowUnderTheDrop) {
  StartDvr();
  StartCamera();
  WriteTreeList();
  OpenMainWindow();
  Drag(kItemChannel, DvrChannelKey(1), 9);
  ASSERT_TRUE(WaitFor([&] { return Plays(9); }));
  EXPECT_EQ(Window(9)->ChannelKey(), DvrChannelKey(1));
  EXPECT_EQ(Window(9)->Title(), QStringLiteral("DVR(127.0.0.1)_Ch02"));
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 9);
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("[" + En("IDS_PREVIEW").toStdString() + "Chn2" + LogObject()), std::string::npos)
      << log.back();
  Drag(kItemChannel, CameraChannelKey(0), 10);
  ASSERT_TRUE(WaitFor([&] { return Plays(10); }));
  EXPECT_EQ(Channel(CameraChannelKey(0))->window, Window(10));
  ASSERT_TRUE(WaitForPictures(9));
  ASSERT_TRUE(WaitForPictures(10));
}

TEST_F(LivePreview, DroppingADeviceFillsConsecutiveFreeWindows) {
  StartDvr();
  StartCamera();
  WriteTreeList();
  OpenMainWindow();
  // Window 1 is taken: the device's four channels go to 0, 2, 3 and 4.
  Drag(kItemChannel, CameraChannelKey(0), 1);
  ASSERT_TRUE(WaitFor([&] { return Plays(1); }));
  Drag(kItemDevice, kDvrId, 0);
  ASSERT_TRUE(WaitFor([&] { return Plays(4); }));
  const std::vector<int> keys = Keys();
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 6),
            (std::vector<int>{DvrChannelKey(0), CameraChannelKey(0), DvrChannelKey(1), DvrChannelKey(2),
                              DvrChannelKey(3), -1}));
  for (int i : {0, 2, 3, 4}) EXPECT_TRUE(Plays(i)) << i;
}

TEST_F(LivePreview, ADeviceDroppedOnWindow62FillsItAndWindow63Only) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  Drag(kItemDevice, kDvrId, 62);
  ASSERT_TRUE(WaitFor([&] { return Plays(63); }));
  EXPECT_EQ(Window(62)->ChannelKey(), DvrChannelKey(0));
  EXPECT_EQ(Window(63)->ChannelKey(), DvrChannelKey(1));
  const std::vector<int> keys = Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), DvrChannelKey(2)), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), DvrChannelKey(3)), 0);
  // A drop that hits no window does nothing.
  EXPECT_EQ(dlg_->Preview().OnDropTreeItem(CDoubleClkTreeCtrl::PackDropPoint(QPoint(-5, -5)), kItemDevice), -1);
}

TEST_F(LivePreview, AnsweringYesStartsTheSavedAssignment) {
  StartDvr();
  StartCamera();
  WriteTreeList({{0, DvrChannelKey(0)}, {1, DvrChannelKey(3)}, {2, CameraChannelKey(0)}, {7, DvrChannelKey(1)}});
  messages_.answers.push_back(ui::kIdYes);
  OpenMainWindow();
  for (int i : {0, 1, 2, 7}) EXPECT_TRUE(Plays(i)) << i;
  EXPECT_EQ(Window(1)->ChannelKey(), DvrChannelKey(3));
  EXPECT_EQ(Window(7)->Title(), QStringLiteral("DVR(127.0.0.1)_Ch02"));
  EXPECT_FALSE(Plays(3));
  ASSERT_TRUE(WaitForPictures(2));
  ASSERT_TRUE(WaitForPictures(7));
}

TEST_F(LivePreview, AnsweringNoStartsNothing) {
  StartDvr();
  WriteTreeList({{0, DvrChannelKey(0)}, {1, DvrChannelKey(1)}});
  OpenMainWindow();  // answers No
  // A saved assignment is what the question is about.
  ASSERT_FALSE(opening_messages_.empty());
  EXPECT_EQ(opening_messages_[0].text, En("IDS_MSGLASTCONNECTION"));
  EXPECT_EQ(opening_messages_[0].buttons, ui::kMbYesNo);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(Plays(i)) << i;
  EXPECT_EQ(Device(kDvrId)->session, nullptr);
  QTest::qWait(300);
  EXPECT_TRUE(dvr_->Requests().empty());
}

// A device that cannot be connected at the start, in the first window and
// the third, before the simulated DVR in the second and fourth: told once,
// its windows keep their channels and captions, the DVR's windows start,
// and Exit saves all four.
TEST_F(LivePreview, AStartUpGoesOnPastADeviceThatCannotBeConnected) {
  // A device that takes the connection and never answers costs the start
  // its reply wait; a short one keeps the test short.
  ::setenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS", "1200", 1);
  struct UnsetWait {
    ~UnsetWait() { ::unsetenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS"); }
  } unset_wait;
  dvrsim::DvrSim silent;
  ASSERT_TRUE(silent.Start());
  silent.ScriptReply(10, dvrsim::Silent(), 0);
  const std::uint16_t refusing = UnusedPort();
  StartDvr();
  const struct {
    const char* what;
    std::uint16_t media_port, command_port;
    const char* told;  // the part of the notice that says why
  } cases[] = {{"refuses the connection", refusing, refusing, "the connection was refused"},
               {"never answers", silent.port(), silent.rpc_port(), "took the connection but did not answer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::pair<int, int>> assigned = {
        {0, kOffChannel}, {1, DvrChannelKey(0)}, {2, kOffChannel + 1}, {3, DvrChannelKey(1)}};
    WriteList({{kOffId, "Off", "127.0.0.1", c.media_port, c.command_port, 2, kOffChannel}}, assigned);
    messages_.answers.push_back(ui::kIdYes);
    OpenMainWindow();
    EXPECT_EQ(Keys(), KeysOf(assigned));
    EXPECT_TRUE(Plays(1));
    EXPECT_TRUE(Plays(3));
    EXPECT_FALSE(Plays(0));
    EXPECT_FALSE(Plays(2));
    EXPECT_EQ(Window(0)->Title().toStdString(), "Off(127.0.0.1)_Ch01");
    EXPECT_EQ(Window(2)->Title().toStdString(), "Off(127.0.0.1)_Ch02");
    ASSERT_TRUE(WaitForPictures(1));
    ASSERT_TRUE(WaitForPictures(3));
    ASSERT_NE(dlg_->NoticeWindow(), nullptr);
    const QStringList told = dlg_->NoticeWindow()->Lines().filter(QStringLiteral("Off(127.0.0.1)"));
    ASSERT_EQ(told.size(), 1) << dlg_->NoticeWindow()->Lines().join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.told))) << told[0].toStdString();

    dlg_->OnClose();
    DeviceLists saved;
    ASSERT_TRUE(LoadDeviceList("list.dat", &saved));
    EXPECT_EQ(SavedKeys(saved), KeysOf(assigned));
    EXPECT_STREQ(saved.windows[0].caption, "Off(127.0.0.1)_Ch01");
    EXPECT_STREQ(saved.windows[2].caption, "Off(127.0.0.1)_Ch02");
    EXPECT_STREQ(saved.windows[1].caption, "DVR(127.0.0.1)_Ch01");
    dlg_.reset();
    app_.reset();
  }
  silent.Stop();
}

// "No" to the saved channels (or a stop at the question, which answers No)
// starts nothing and loses nothing: Exit keeps the saved assignment as it
// was read until the operator places or empties a window; then what the
// windows show is saved.
TEST_F(LivePreview, DecliningTheSavedChannelsKeepsThemUntilTheOperatorChangesAWindow) {
  StartDvr();
  const std::vector<std::pair<int, int>> assigned = {{0, DvrChannelKey(0)}, {5, DvrChannelKey(2)}};
  enum Change { kNone, kPlace, kPlaceAndRemove };
  const struct {
    const char* what;
    Change change;
    std::vector<std::pair<int, int>> saved;
  } cases[] = {{"no window changed", kNone, assigned},
               {"a channel placed", kPlace, {{10, DvrChannelKey(3)}}},
               {"a channel placed and removed", kPlaceAndRemove, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteList({}, assigned);
    DeviceLists written;
    ASSERT_TRUE(LoadDeviceList("list.dat", &written));
    for (auto& w : written.windows) le::SetText(w.caption, "Caption of " + std::to_string(w.window));
    std::string error;
    ASSERT_TRUE(SaveDeviceList("list.dat", written, &error)) << error;
    OpenMainWindow();  // answers No
    ASSERT_FALSE(opening_messages_.empty());
    EXPECT_EQ(opening_messages_[0].text, En("IDS_MSGLASTCONNECTION"));
    if (c.change != kNone) {
      dlg_->Grid().SetCurrentWindow(10);
      DoubleClick(kItemChannel, DvrChannelKey(3));
      ASSERT_TRUE(Plays(10));
    }
    if (c.change == kPlaceAndRemove) {
      Window(10)->OnCommand(CDlgVideoOutput::kCmdRemove);
      ASSERT_EQ(Window(10)->ChannelKey(), -1);
    }
    dlg_->OnClose();
    DeviceLists saved;
    ASSERT_TRUE(LoadDeviceList("list.dat", &saved));
    EXPECT_EQ(SavedKeys(saved), KeysOf(c.saved));
    if (c.change == kNone) {
      EXPECT_EQ(SavedCaptions(saved), SavedCaptions(written));
    }
    dlg_.reset();
    app_.reset();
  }
}

TEST_F(LivePreview, ChannelMenuSwitchesBetweenMainAndSubStream) {
  std::mutex mutex;
  std::vector<std::pair<int, std::uint32_t>> opened;  // channel, stream choice
  StartDvr();
  dvr_->Configure([&](dvrsim::DvrSimConfig& c) {
    auto inner = c.live_source;
    c.live_source = [&, inner](int channel, std::uint32_t choice) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        opened.emplace_back(channel, choice);
      }
      return inner(channel, choice);
    };
  });
  WriteTreeList();
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(2);
  DoubleClick(kItemChannel, DvrChannelKey(1));
  ASSERT_TRUE(Plays(2));

  auto menu_at = [&](int kind, int id) {
    QTreeWidgetItem* item = Item(kind, id);
    Tree()->scrollToItem(item);
    return dlg_->Preview().PrepareTreeContextMenu(Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(item).center()));
  };
  QMenu* menu = menu_at(kItemChannel, DvrChannelKey(1));
  ASSERT_TRUE(menu);
  QList<QAction*> items = menu->actions();
  EXPECT_EQ(items[0]->text(), En("IDS_MENU_DEVLIST_CHNL_BIG_STREAM"));
  EXPECT_EQ(items[1]->text(), En("IDS_MENU_DEVLIST_CHNL_SMALL_STREAM"));
  EXPECT_TRUE(items[0]->isEnabled() && items[0]->isChecked());
  EXPECT_TRUE(items[1]->isEnabled() && !items[1]->isChecked());

  // Sub stream: the window shows the channel again on the sub stream.
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdChannelSubStream);
  EXPECT_EQ(Channel(DvrChannelKey(1))->stream, 1);
  ASSERT_TRUE(WaitFor([&] { return Plays(2); }));
  EXPECT_EQ(Window(2)->ChannelKey(), DvrChannelKey(1));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return opened.size() >= 2;
  }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(opened.front().first, 1);
    EXPECT_EQ(opened.back().first, 1);
    EXPECT_NE(opened.front().second, opened.back().second);
  }
  menu = menu_at(kItemChannel, DvrChannelKey(1));
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  EXPECT_FALSE(menu->actions()[0]->isChecked());

  // A recording channel keeps its stream.
  ASSERT_TRUE(WaitForPictures(2));
  Window(2)->StartRecord();
  ASSERT_TRUE(Window(2)->IsRecording());
  messages_.seen.clear();
  Tree()->setCurrentItem(Item(kItemChannel, DvrChannelKey(1)));
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdChannelMainStream);
  ASSERT_EQ(messages_.seen.size(), 1u);
  EXPECT_EQ(messages_.seen[0].text, En("IDS_STOP_RECORDING"));
  EXPECT_EQ(Channel(DvrChannelKey(1))->stream, 1);
  EXPECT_TRUE(Plays(2));
  Window(2)->StopRecord();

  // A channel with one stream: both items grey, main stream ticked.
  Channel(DvrChannelKey(3))->single_stream = 1;
  Channel(DvrChannelKey(3))->stream = 1;
  menu = menu_at(kItemChannel, DvrChannelKey(3));
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[1]->isEnabled());
  EXPECT_TRUE(menu->actions()[0]->isChecked());

  // The choice for a device without session only waits for its next opening.
  Tree()->setCurrentItem(Item(kItemChannel, kRefusingChannel));
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdChannelSubStream);
  EXPECT_EQ(Channel(kRefusingChannel)->stream, 1);
  EXPECT_EQ(Device(kRefusingId)->session, nullptr);
  const std::vector<int> keys = Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), kRefusingChannel), 0);
}

TEST_F(LivePreview, DeviceMenuConnectsOnTheChosenStreamAndDisconnects) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  auto menu_at = [&](int id) {
    QTreeWidgetItem* item = Item(kItemDevice, id);
    Tree()->scrollToItem(item);
    return dlg_->Preview().PrepareTreeContextMenu(Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(item).center()));
  };
  QMenu* menu = menu_at(kDvrId);
  ASSERT_TRUE(menu);
  QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(ui::MenuItemId(items[0]), palomer::LivePreview::kCmdConnectMainStream);
  EXPECT_EQ(ui::MenuItemId(items[1]), palomer::LivePreview::kCmdConnectSubStream);
  EXPECT_EQ(ui::MenuItemId(items[2]), palomer::LivePreview::kCmdDisconnectDevice);
  EXPECT_EQ(items[0]->text(), En("IDS_MENU_CONNECT_MAIN_STREAM"));
  EXPECT_EQ(items[1]->text(), En("IDS_MENU_CONNET_SUBSTREAM"));
  EXPECT_EQ(items[2]->text(), En("IDS_MENU_DISCONNECT_DEVICE"));
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_TRUE(items[1]->isEnabled());
  EXPECT_FALSE(items[2]->isEnabled());
  // An area item has no menu here.
  Tree()->scrollToItem(Tree()->topLevelItem(0));
  EXPECT_EQ(dlg_->Preview().PrepareTreeContextMenu(
                Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(Tree()->topLevelItem(0)).center())),
            nullptr);

  // Connect on the sub stream: connected, every channel on the sub stream,
  // no window opened.
  menu_at(kDvrId);
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdConnectSubStream);
  ASSERT_NE(Device(kDvrId)->session, nullptr);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Channel(DvrChannelKey(c))->stream, 1) << c;
    EXPECT_EQ(Channel(DvrChannelKey(c))->session, Device(kDvrId)->session) << c;
  }
  EXPECT_EQ(Image(kItemDevice, kDvrId), kImageDeviceConnected);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(Plays(i));
  menu = menu_at(kDvrId);
  items = menu->actions();
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_FALSE(items[1]->isEnabled());
  EXPECT_TRUE(items[2]->isEnabled());

  // Show a channel, then disconnect: its window empties, the device's
  // picture goes back to "not connected".
  dlg_->Grid().SetCurrentWindow(0);
  DoubleClick(kItemChannel, DvrChannelKey(0));
  ASSERT_TRUE(Plays(0));
  menu_at(kDvrId);
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdDisconnectDevice);
  EXPECT_EQ(Device(kDvrId)->session, nullptr);
  EXPECT_FALSE(Plays(0));
  EXPECT_EQ(Window(0)->ChannelKey(), -1);
  EXPECT_NE(Image(kItemDevice, kDvrId), kImageDeviceConnected);
}

TEST_F(LivePreview, AutoSequenceShowsEachWindowWithASessionAlone) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(2);
  DoubleClick(kItemChannel, DvrChannelKey(0));
  dlg_->Grid().SetCurrentWindow(5);
  DoubleClick(kItemChannel, DvrChannelKey(1));
  ASSERT_TRUE(Plays(2) && Plays(5));
  QPushButton* seq = dlg_->Directory().DevicePage()->SequenceButton();
  seq->click();
  EXPECT_TRUE(dlg_->Preview().AutoSequenceFlag());
  EXPECT_EQ(seq->text(), En("IDS_SEQUENCE_CLOSE"));
  // The first window with a session comes at once, alone.
  ASSERT_TRUE(WaitFor([&] { return dlg_->Grid().CurrentWindow() == 2 && dlg_->Grid().WindowCount() == 1; }, std::chrono::seconds(5)));
  EXPECT_TRUE(Window(2)->isVisible());
  EXPECT_FALSE(Window(5)->isVisible());
  // Then the next one, then round again; idle windows are passed over.
  ASSERT_TRUE(WaitFor([&] { return dlg_->Grid().CurrentWindow() == 5; }, std::chrono::seconds(20)));
  EXPECT_TRUE(Window(5)->isVisible());
  EXPECT_FALSE(Window(2)->isVisible());
  ASSERT_TRUE(WaitFor([&] { return dlg_->Grid().CurrentWindow() == 2; }, std::chrono::seconds(20)));
  // Off: the sequence stops where it is.
  seq->click();
  EXPECT_FALSE(dlg_->Preview().AutoSequenceFlag());
  EXPECT_EQ(seq->text(), En("IDS_SEQUENCE_START"));
  EXPECT_FALSE(dlg_->Preview().AutoSequenceRunning());
  const int at = dlg_->Grid().CurrentWindow();
  QTest::qWait(3500);
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), at);
  // A new start begins at window 0 again; exit stops it.
  seq->click();
  EXPECT_TRUE(dlg_->Preview().AutoSequenceFlag());
  dlg_->OnClose();
  EXPECT_FALSE(dlg_->Preview().AutoSequenceRunning());
  EXPECT_FALSE(Tree()->Probe().IsRunning());
}

TEST_F(LivePreview, SoundButtonTogglesAndRecordAllRecordsEveryWindow) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(0);
  DoubleClick(kItemChannel, DvrChannelKey(0));
  dlg_->Grid().SetCurrentWindow(1);
  DoubleClick(kItemChannel, DvrChannelKey(1));
  ASSERT_TRUE(Plays(0) && Plays(1));
  // Record-all records the windows that show pictures.
  ASSERT_TRUE(WaitForPictures(0) && WaitForPictures(1));
  auto* sound = qobject_cast<CButtonST*>(dlg_->Control(CBrenvikDlg::kBtnSound));
  auto* record = qobject_cast<CButtonST*>(dlg_->Control(CBrenvikDlg::kBtnRecord));
  ASSERT_TRUE(sound && record);
  sound->click();
  EXPECT_EQ(dlg_->Grid().SoundState(), 1);
  EXPECT_EQ(sound->TooltipText(), En("IDS_STRMUTE"));
  sound->click();
  EXPECT_EQ(dlg_->Grid().SoundState(), 0);
  EXPECT_EQ(sound->TooltipText(), En("IDS_STRMUTEOFF"));

  record->click();
  EXPECT_TRUE(Window(0)->IsRecording());
  EXPECT_TRUE(Window(1)->IsRecording());
  EXPECT_EQ(record->TooltipText(), En("IDS_MENU_VIDEO_LOCALRECORD_STOP"));
  record->click();
  EXPECT_FALSE(Window(0)->IsRecording());
  EXPECT_FALSE(Window(1)->IsRecording());
  EXPECT_EQ(record->TooltipText(), En("IDS_MENU_VIDEO_LOCALRECORD"));
}

TEST_F(LivePreview, ATreePreviewAfterAGroupDropClosesEveryWindowFirst) {
  StartDvr();
  StartCamera();
  WriteTreeList();
  OpenMainWindow();
  // A group of two channels and an unknown one dropped on window 3.
  _AreaInfo group;
  group.id = 1;
  group.count = 3;
  group.channel_ids[0] = DvrChannelKey(2);
  group.channel_ids[1] = 9999;
  group.channel_ids[2] = CameraChannelKey(0);
  const QPoint at = Window(3)->mapToGlobal(Window(3)->rect().center());
  EXPECT_EQ(dlg_->Preview().OnDropGroupItem(CDoubleClkTreeCtrl::PackDropPoint(at), kItemGroup, &group, nullptr), 0);
  EXPECT_EQ(Window(3)->ChannelKey(), DvrChannelKey(2));
  EXPECT_EQ(Window(4)->ChannelKey(), CameraChannelKey(0));
  EXPECT_EQ(Window(4)->Title(), QStringLiteral("Camera(127.0.0.1)_Ch01"));
  EXPECT_FALSE(Plays(3));  // a group drop starts no stream
  EXPECT_TRUE(dlg_->Preview().GroupPageMode());
  // A channel from the device tree: the group's windows are emptied first.
  dlg_->Grid().SetCurrentWindow(0);
  DoubleClick(kItemChannel, DvrChannelKey(0));
  EXPECT_TRUE(Plays(0));
  EXPECT_EQ(Window(3)->ChannelKey(), -1);
  EXPECT_EQ(Window(4)->ChannelKey(), -1);
  EXPECT_FALSE(dlg_->Preview().GroupPageMode());
  EXPECT_TRUE(dlg_->Preview().DevicePageMode());
}

TEST_F(LivePreview, SelectingAWindowsChannelInTheTreeSelectsTheWindow) {
  StartDvr();
  WriteTreeList();
  OpenMainWindow();
  dlg_->Grid().SetCurrentWindow(4);
  DoubleClick(kItemChannel, DvrChannelKey(3));
  dlg_->Grid().SetCurrentWindow(0);
  Tree()->setCurrentItem(Item(kItemChannel, DvrChannelKey(3)));
  EXPECT_EQ(dlg_->Grid().CurrentWindow(), 4);
  // And the other way: the selected window's channel is selected in the tree.
  Tree()->setCurrentItem(Tree()->topLevelItem(0));
  dlg_->Directory().SyncTreeToSelectedWindow();
  EXPECT_EQ(Tree()->currentItem(), Item(kItemChannel, DvrChannelKey(3)));
}

}  // namespace
}  // namespace palomer::test
