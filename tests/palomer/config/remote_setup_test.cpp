// The remote configuration window with counting pages over sessions of the
// simulators: what opening shows, which page a selection loads, the load
// rules of the sets, and what a failed load leaves on screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "config/dlg_remote_setup.h"
#include "config/page_tabs.h"
#include "base_services/lang_texts.h"
#include "config_fixture.h"
#include "core/device_tree/device_names.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgRemoteSetup;
using config::kSetCamera;
using config::kSetDvr;
using config::kSetNvr;

constexpr int kDvrId = 1, kCameraId = 2, kNvrId = 3, kOfflineId = 4, kOddKindId = 5, kCamera2Id = 6;

// Counting pages in every tab; the camera-protocol sets share the page of
// tab 0 (one object, a slot in each), as the video page does.
config::PageTable CountingTable() {
  config::PageTable t = config::PageTable::StandardTabs();
  for (int tab = 0; tab < 15; ++tab) t.Add<CountingDvrPage>({{kSetDvr, tab}});
  t.Add<CountingIpcPage>({{kSetCamera, 0}, {kSetNvr, 0}});
  for (int tab = 1; tab < 11; ++tab) t.Add<CountingIpcPage>({{kSetCamera, tab}});
  for (int tab = 1; tab < 13; ++tab) t.Add<CountingIpcPage>({{kSetNvr, tab}});
  return t;
}

class RemoteSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lists_.AddProject(10, "Project A");
    lists_.AddProject(20, "Project B");
  }

  void Open() {
    window_ = std::make_unique<CDlgRemoteSetup>(op_, &lists_.lists.areas, &lists_.lists.devices, CountingTable());
    window_->show();
  }

  CountingDvrPage* Dvr(int tab) const {
    return static_cast<CountingDvrPage*>(window_->TabPage(kSetDvr, tab));
  }
  CountingIpcPage* Ipc(int set, int tab) const { return static_cast<CountingIpcPage*>(window_->TabPage(set, tab)); }

  void Select(int device_id) {
    QTreeWidgetItem* item = window_->Tree()->FindItem(kItemDevice, device_id);
    ASSERT_NE(item, nullptr);
    window_->Tree()->setCurrentItem(item);
  }
  void SelectProject(int id) {
    QTreeWidgetItem* item = window_->Tree()->FindItem(kItemArea, id);
    ASSERT_NE(item, nullptr);
    window_->Tree()->setCurrentItem(item);
  }
  // The user clicks a tab.
  void ClickTab(int tab) {
    QTabBar* bar = window_->Tabs()->Bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
  }
  std::vector<QString> Captions() const {
    std::vector<QString> out;
    for (int i = 0; i < window_->Tabs()->GetItemCount(); ++i) out.push_back(window_->Tabs()->ItemText(i));
    return out;
  }
  int VisiblePages() const {
    int n = 0;
    for (auto* p : window_->AllPages()) n += p->isVisible() ? 1 : 0;
    return n;
  }
  int TotalLoads() const {
    int n = 0;
    for (auto* p : window_->AllPages()) {
      if (auto* d = dynamic_cast<CountingDvrPage*>(p)) n += d->loads;
      if (auto* c = dynamic_cast<CountingIpcPage*>(p)) n += c->loads;
    }
    return n;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  ConfigLists lists_;
  std::unique_ptr<CDlgRemoteSetup> window_;
};

TEST_F(RemoteSetupTest, OpensWithEveryProjectDvrCaptionsAndNoPage) {
  DvrUnderTest dvr;
  CameraUnderTest camera({});
  lists_.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr.session);
  lists_.AddDevice(kCameraId, 20, kDeviceKindCamera, "camera", camera.session);
  lists_.AddDevice(kOfflineId, 20, kDeviceKindCamera, "offline", nullptr);
  const auto dvr_requests = dvr.sim->Requests().size();
  const auto camera_commands = camera.sim->Commands().size();
  Open();

  EXPECT_EQ(window_->windowTitle(), "IDS_CHLSETTING");
  EXPECT_EQ(Captions().size(), 15u);
  EXPECT_EQ(Captions().front(), "IDS_IPC_VIDEOSETTING");
  EXPECT_EQ(Captions()[7], "IDS_STREMAILSETTING");
  EXPECT_EQ(Captions()[8], "FTP");
  EXPECT_EQ(Captions()[9], "IDS_STRUSERMANAGER");
  EXPECT_EQ(Captions().back(), "IDS_STRSMSSETTING");
  EXPECT_FALSE(window_->Tabs()->isEnabled());
  EXPECT_FALSE(window_->Tabs()->PageArea()->isEnabled());
  EXPECT_EQ(VisiblePages(), 0);
  EXPECT_EQ(TotalLoads(), 0);
  // Both projects, each device with its connection picture.
  EXPECT_EQ(window_->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(DeviceTreeBase::ItemImage(window_->Tree()->FindItem(kItemDevice, kDvrId)), kImageDeviceConnected);
  EXPECT_EQ(DeviceTreeBase::ItemImage(window_->Tree()->FindItem(kItemDevice, kCameraId)), kImageDeviceConnected);
  EXPECT_EQ(DeviceTreeBase::ItemImage(window_->Tree()->FindItem(kItemDevice, kOfflineId)), kImageDeviceOff);

  window_->reject();
  window_.reset();
  EXPECT_EQ(dvr.sim->Requests().size(), dvr_requests);
  EXPECT_EQ(camera.sim->Commands().size(), camera_commands);
  EXPECT_TRUE(messages_.seen.empty());
}

// What a device selection shows, case by case.
TEST_F(RemoteSetupTest, SelectionShowsTheSetOfTheDevice) {
  DvrUnderTest dvr;
  CameraUnderTest camera({});
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  lists_.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr.session);
  lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "camera", camera.session);
  lists_.AddDevice(kNvrId, 10, kDeviceKindCamera, "nvr", nvr.session);
  lists_.AddDevice(kOfflineId, 20, kDeviceKindCamera, "offline", nullptr);
  lists_.AddDevice(kOddKindId, 20, 7, "odd", camera.session);
  Open();

  struct Case {
    int device;
    std::size_t captions;
    bool enabled;
    int set;
  };
  const Case cases[] = {
      {kDvrId, 15, true, kSetDvr},
      {kCameraId, 11, true, kSetCamera},
      {kNvrId, 13, true, kSetNvr},
      {kOfflineId, 13, false, kSetNvr},  // nothing but the tabs' state changes
      {kCameraId, 11, true, kSetCamera},
      {kOddKindId, 11, true, kSetCamera},  // an unknown entry kind changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Select(c.device);
    EXPECT_EQ(Captions().size(), c.captions);
    EXPECT_EQ(window_->Tabs()->isEnabled(), c.enabled);
    EXPECT_EQ(window_->PageSet(), c.set);
  }
  // Each connected device loaded its set's first page once and showed it.
  EXPECT_EQ(Dvr(0)->loads, 1);
  EXPECT_EQ(Ipc(kSetCamera, 0)->loads, 3);  // camera, NVR, camera: one object in both sets
  EXPECT_EQ(TotalLoads(), 4);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(RemoteSetupTest, ADeviceNotConnectedIsSaidToBeSoOverThePages) {
  DvrUnderTest dvr;
  lists_.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr.session);
  lists_.AddDevice(kOfflineId, 20, kDeviceKindCamera, "offline", nullptr);
  lists_.AddDevice(kCamera2Id, 20, kDeviceKindDvr, "gate", nullptr)->media_port = 9000;
  const EnglishOperator english{"Admin", 0x3FF, "/tmp/"};
  CDlgRemoteSetup window(english, &lists_.lists.areas, &lists_.lists.devices, CountingTable());
  window.show();
  auto select = [&](int kind, int id) { window.Tree()->setCurrentItem(window.Tree()->FindItem(kind, id)); };
  struct Case {
    int kind;
    int id;
    const char* note;  // empty: no note
  };
  const Case cases[] = {
      {kItemDevice, kOfflineId,
       "offline (127.0.0.1:8000) is not connected, so its settings cannot be read. Connect it first (double-click "
       "it in the device list of the main window), then choose it here again."},
      {kItemDevice, kDvrId, ""},
      {kItemDevice, kCamera2Id,
       "gate (127.0.0.1:9000) is not connected, so its settings cannot be read. Connect it first (double-click "
       "it in the device list of the main window), then choose it here again."},
      {kItemArea, 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    select(c.kind, c.id);
    const bool noted = c.note[0] != '\0';
    EXPECT_EQ(window.NotConnectedNote()->isVisible(), noted);
    EXPECT_FALSE(window.Tabs()->isEnabled() && noted);
    if (!noted) continue;
    EXPECT_EQ(window.NotConnectedNote()->text().toStdString(), c.note);
    // Over the page area, where the pages would be.
    const QRect area(window.Tabs()->PageArea()->mapTo(&window, QPoint(0, 0)), window.Tabs()->PageArea()->size());
    EXPECT_TRUE(area.contains(window.NotConnectedNote()->geometry().center()));
  }
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(RemoteSetupTest, NvrWithoutConfigurationRightKeepsTheCaptions) {
  CameraUnderTest camera({});
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  // The login grants rights 0x10, 0x20, 0x40, 0x80 and 0x100 by bytes 74 to
  // 78 of the account: 0x80 is byte 77.
  ipcsim::Account account{"admin", "admin", {}};
  std::fill(std::begin(account.rights), std::end(account.rights), 1);
  account.rights[77 - 72] = 0;
  nvr.sim->SetAccount(0, account);
  ASSERT_TRUE(nvr.Connect());
  ASSERT_EQ(nvr.session->HasRight(0x80), 0u) << std::hex << nvr.session->GetRights();
  lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "camera", camera.session);
  lists_.AddDevice(kNvrId, 10, kDeviceKindCamera, "nvr", nvr.session);
  Open();
  Select(kCameraId);
  ASSERT_EQ(VisiblePages(), 1);
  Select(kNvrId);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGPERMISSIONDENIED"});
  EXPECT_EQ(Captions().size(), 11u);
  EXPECT_FALSE(window_->Tabs()->isEnabled());
  EXPECT_EQ(VisiblePages(), 0);
  EXPECT_EQ(Ipc(kSetCamera, 0)->loads, 1);
}

TEST_F(RemoteSetupTest, TabsLoadOnFirstShowAndReselectionReloads) {
  CameraUnderTest camera({});
  lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "camera", camera.session);
  Open();
  Select(kCameraId);
  EXPECT_EQ(Ipc(kSetCamera, 0)->loads, 1);
  EXPECT_TRUE(Ipc(kSetCamera, 0)->isVisible());
  ClickTab(3);
  EXPECT_EQ(Ipc(kSetCamera, 3)->loads, 1);
  EXPECT_TRUE(Ipc(kSetCamera, 3)->isVisible());
  EXPECT_FALSE(Ipc(kSetCamera, 0)->isVisible());
  ClickTab(0);
  ClickTab(3);
  EXPECT_EQ(Ipc(kSetCamera, 0)->loads, 1);
  EXPECT_EQ(Ipc(kSetCamera, 3)->loads, 1);
  EXPECT_EQ(Ipc(kSetCamera, 3)->sessions.front(), camera.session);

  // An area makes the first tab current and closes the tabs; the device
  // again reads anew and resets what it had.
  SelectProject(10);
  EXPECT_EQ(window_->Tabs()->GetCurSel(), 0);
  EXPECT_FALSE(window_->Tabs()->isEnabled());
  Select(kCameraId);
  EXPECT_EQ(Ipc(kSetCamera, 0)->loads, 2);
  EXPECT_GE(Ipc(kSetCamera, 3)->resets, 1);
  EXPECT_FALSE(window_->Loaded(kSetCamera, 3));
  ClickTab(3);
  EXPECT_EQ(Ipc(kSetCamera, 3)->loads, 2);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(RemoteSetupTest, FailedLoadWarnsDisablesAndLeavesNoOtherDevicesValues) {
  CameraUnderTest a({});
  CameraUnderTest b({});
  lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "a", a.session);
  lists_.AddDevice(kCamera2Id, 10, kDeviceKindCamera, "b", b.session);
  Open();
  Select(kCameraId);
  CountingIpcPage* first = Ipc(kSetCamera, 0);
  ASSERT_TRUE(first->isVisible());
  const int resets = first->resets;

  first->next_results = {-5};
  Select(kCamera2Id);
  ASSERT_EQ(messages_.seen.size(), 1u);
  EXPECT_EQ(messages_.seen[0].text, "IDS_GET_PARA_FAIL");
  EXPECT_EQ(messages_.seen[0].caption, "IDS_TIP");
  EXPECT_EQ(messages_.seen[0].icon, palomer::ui::kIconWarning);
  // The page was reset before it failed and stays hidden: nothing of A shows.
  EXPECT_GT(first->resets, resets);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(window_->SlotPage(kSetCamera, 0), nullptr);
  // The selection's end enables the tabs even though the load failed (the
  // failure disabled them before); the next tab's load works.
  EXPECT_TRUE(window_->Tabs()->isEnabled());

  SelectProject(10);
  Select(kCamera2Id);
  EXPECT_EQ(messages_.seen.size(), 1u);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->sessions.back(), b.session);
}

TEST_F(RemoteSetupTest, DvrUsersTabFollowsTheDeviceUserLevel) {
  // Level 0: a model without the administrator check reports no words at
  // all (the simulator refuses a login answered with 0, so that session is
  // made here without a device).
  const std::uint32_t no_check[4] = {};
  CDevice unchecked(nullptr, "127.0.0.1", 0, 0x01000207, 0x05019610, 0, no_check);
  for (int level : {0, 9, 10, 11}) {
    SCOPED_TRACE(level);
    messages_.seen.clear();
    std::unique_ptr<DvrUnderTest> dvr;
    if (level != 0) {
      dvr = std::make_unique<DvrUnderTest>(level);
      ASSERT_NE(dvr->session, nullptr);
    }
    ConfigLists lists;
    lists.AddProject(10, "P");
    lists.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr ? static_cast<DeviceSession*>(dvr->session) : &unchecked);
    window_ = std::make_unique<CDlgRemoteSetup>(op_, &lists.lists.areas, &lists.lists.devices, CountingTable());
    window_->show();
    Select(kDvrId);
    ClickTab(9);
    const bool admin = level == 10 || level == 11;
    EXPECT_EQ(Dvr(9)->loads, 1);
    EXPECT_TRUE(Dvr(9)->isVisible());
    EXPECT_EQ(Dvr(9)->isEnabled(), admin);
    ClickTab(2);
    ClickTab(9);
    EXPECT_EQ(Dvr(9)->loads, 1);
    EXPECT_EQ(MessageTexts(messages_), admin ? std::vector<QString>{} : std::vector<QString>{"IDS_MSGPERMISSIONDENIED"});
    window_.reset();
  }
}

TEST_F(RemoteSetupTest, NvrPagesTakenWhateverTheirLoadGave) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  lists_.AddDevice(kNvrId, 10, kDeviceKindCamera, "nvr", nvr.session);
  Open();
  for (int tab = 1; tab < 13; ++tab) Ipc(kSetNvr, tab)->next_results = {1};
  Select(kNvrId);
  for (int tab = 1; tab < 13; ++tab) {
    SCOPED_TRACE(tab);
    messages_.seen.clear();
    ClickTab(tab);
    const bool untested = tab == 1 || tab == 8 || tab == 9 || tab == 10 || tab == 12;
    EXPECT_EQ(window_->Loaded(kSetNvr, tab), untested);
    EXPECT_EQ(Ipc(kSetNvr, tab)->isVisible(), untested);
    EXPECT_EQ(messages_.seen.size(), untested ? 0u : 1u);
    if (!untested) {
      // The failure closed the tabs; the same device again opens them.
      SelectProject(10);
      Select(kNvrId);
    }
  }
}

TEST_F(RemoteSetupTest, VideoStandardNoticeReachesTheVideoPage) {
  DvrUnderTest dvr;
  lists_.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr.session);
  Open();
  Select(kDvrId);
  ClickTab(9);
  ASSERT_TRUE(Dvr(9)->isVisible());
  Dvr(9)->NotifyVideoStandard();
  EXPECT_EQ(Dvr(0)->standard_updates, 1);
  EXPECT_EQ(Dvr(0)->loads, 1);
}

// Pages whose load reads three records in one series.
class ThreeReadsDvrPage : public config::CDvrConfigPage {
 public:
  using CDvrConfigPage::CDvrConfigPage;
  int LoadParams() override {
    if (!Session()) return -1;
    const auto results = ReadSeries({ReadRecord(&caps_), ReadRecord(&attr_), ReadRecord(&info_)});
    for (const int r : results)
      if (r != 0) return r;
    return 0;
  }
  void ResetRecords() override {}

 private:
  devices::records::dvr::DevCaps caps_;
  devices::records::dvr::SystemAttr attr_;
  devices::records::dvr::DeviceInfo info_;
};

class ThreeReadsIpcPage : public config::CIpcConfigPage {
 public:
  using CIpcConfigPage::CIpcConfigPage;
  int LoadParams() override {
    if (!TakeLoginHandle()) return -1;
    Batch batch;
    batch.Get(image_);
    batch.Get(colour_);
    batch.Get(time_);
    return Run(batch);
  }
  void ResetRecords() override {}

 private:
  devices::records::ipc::ImageCfg image_;
  devices::records::ipc::ColourCfg colour_;
  devices::records::ipc::TimeCfg time_;
};

// A device that sends its reply a byte at a time, far slower than the whole
// reply may take: the load ends at the first read's time-out (5 s for a DVR,
// 8 s for a camera), the other two reads are not made, and the warning names
// the device that did not answer in time.
TEST_F(RemoteSetupTest, ADeviceThatTricklesItsReplyIsNamedAndTheRestOfTheLoadIsNotMade) {
  DvrUnderTest dvr;
  CameraUnderTest camera({});
  const _devInfo* dvr_entry = lists_.AddDevice(kDvrId, 10, kDeviceKindDvr, "dvr", dvr.session);
  const _devInfo* camera_entry = lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "camera", camera.session);
  config::PageTable table = CountingTable();
  table.Add<ThreeReadsDvrPage>({{kSetDvr, 1}});
  table.Add<ThreeReadsIpcPage>({{kSetCamera, 1}});

  dvrsim::MctpSimScript dvr_trickle;
  dvr_trickle.segments = std::vector<dvrsim::Bytes>{dvrsim::Bytes(1500, 0x5a)};  // 30 s
  dvr_trickle.split_every_byte = true;
  dvr_trickle.pause_ms = 20;
  ipcsim::Script camera_trickle;
  camera_trickle.payload = std::vector<uint8_t>(3000, 0x5a);  // 60 s
  camera_trickle.trickle_ms = 20;
  camera_trickle.times = 1;

  const EnglishOperator english{"Admin", 0x3FF, "/tmp/"};
  CDlgRemoteSetup window(english, &lists_.lists.areas, &lists_.lists.devices, table);
  window.show();
  struct Case {
    int id;
    const _devInfo* entry;
    std::function<void()> trickle;
    std::function<std::size_t()> requests;
    std::function<std::size_t()> reply_bytes;
    std::size_t reply_size;
  };
  const Case cases[] = {
      {kDvrId, dvr_entry, [&] { dvr.sim->mctp().PushScript(dvr_trickle); }, [&] { return RpcMethods(dvr).size(); },
       [&] { return dvr.sim->mctp().ReplyBytesSent(); }, 1500},
      {kCameraId, camera_entry, [&] { camera.sim->SetScript(devices::records::ipc::ImageCfg::kGet, camera_trickle); },
       [&] { return camera.sim->Commands().size(); }, [&] { return camera.sim->ReplyBytesSent(); }, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    messages_.seen.clear();
    window.Tree()->setCurrentItem(window.Tree()->FindItem(kItemDevice, c.id));
    ASSERT_TRUE(window.Tabs()->isEnabled());
    c.trickle();
    const std::size_t requests = c.requests();
    const std::size_t sent = c.reply_bytes();
    QTabBar* bar = window.Tabs()->Bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // The first read was made and ran out while the device was still
    // sending; the two after it were not made.
    EXPECT_EQ(c.requests(), requests + 1);
    EXPECT_LT(c.reply_bytes() - sent, c.reply_size);
    ASSERT_EQ(messages_.seen.size(), 1u);
    const std::string text = messages_.seen[0].text.toStdString();
    EXPECT_NE(text.find(DeviceNameAndAddress(*c.entry) + " did not answer in time"), std::string::npos) << text;
    EXPECT_FALSE(window.Loaded(window.PageSet(), 1));
  }
}

TEST_F(RemoteSetupTest, EscapeOnAPageClosesTheWindowUnlessThePageKeepsKeys) {
  CameraUnderTest camera({});
  lists_.AddDevice(kCameraId, 10, kDeviceKindCamera, "camera", camera.session);
  Open();
  Select(kCameraId);
  QTest::keyClick(Ipc(kSetCamera, 0), Qt::Key_Return);
  EXPECT_TRUE(window_->isVisible());
  QTest::keyClick(Ipc(kSetCamera, 0), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
}  // namespace palomer::test
