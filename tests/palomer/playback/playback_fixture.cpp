#include "playback_fixture.h"

#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/base/data_folder.h"
#include "core/base/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "devices/dvr_session.h"
#include "mkstream_source.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_playback_output.h"
#include "ui/file_list_ctrl.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_search_pannel.h"
#include "support/fixtures.h"
#include "ui/message_box.h"

namespace palomer::playback::test {

void PlaybackWindowTest::SetUp() {
  data_ = palomer::test::ScratchDir(std::string("playback_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          "/";
  ASSERT_TRUE(palomer::EnterDataFolder(data_, nullptr));
  operator_ = std::make_unique<palomer::test::FakeOperator>("Operator7", 0x3FF, data_);
  palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
    messages_.push_back(r.text);
    return static_cast<int>(palomer::ui::kIdOk);
  });
  SetEZoomMode(false);
}

void PlaybackWindowTest::TearDown() {
  window_.reset();
  palomer::ui::SetMessageBoxHook(nullptr);
  for (auto& d : directory_.lists.devices) {
    delete d->session;
    d->session = nullptr;
  }
  if (dvr_) dvr_->Stop();
  SetEZoomMode(false);
}

void PlaybackWindowTest::StartDvr(DvrSetup setup) {
  dvrsim::DvrSimConfig config;
  config.channels = setup.channels;
  config.capability = setup.capability;
  config.pace = setup.pace;
  config.log_streams = false;
  media_ = dvrsim::LoadLiveMedia(palomer::test::Fixture(setup.video), palomer::test::Fixture("g711u_8k"));
  ASSERT_TRUE(media_);
  config.live_source = dvrsim::MkstreamSourceFactory(media_);
  dvr_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(dvr_->Start());

  auto area = std::make_unique<_GroupInfo>();
  area->id = kAreaId;
  le::SetText(area->name, sizeof area->name, "Site");
  directory_.lists.areas.push_back(std::move(area));
  auto device = std::make_unique<_devInfo>();
  device->kind = kDeviceKindDvr;
  device->id = kDeviceId;
  device->area_id = kAreaId;
  le::SetText(device->address, sizeof device->address, "127.0.0.1");
  le::SetText(device->display, sizeof device->display, "DVR(127.0.0.1)");
  device->media_port = dvr_->port();
  device->command_port = dvr_->rpc_port();
  device->user = "admin";
  device->password = "admin";
  device->channel_count = static_cast<std::uint8_t>(setup.channels);
  directory_.lists.devices.push_back(std::move(device));
}

std::string PlaybackWindowTest::AddRecording(int channel, int day, dvrsim::ClockOfDay start, int seconds,
                                             std::uint32_t type, const std::string& name) {
  dvrsim::Recording r = dvrsim::MakeRecording(*media_, channel, 24, 5, static_cast<std::uint8_t>(day), start, seconds, type);
  if (!name.empty()) r.name = name;
  return dvr_->recordings().Add(std::move(r));
}

void PlaybackWindowTest::OpenWindow() {
  session_host_ = std::make_unique<devices::test::FakeSessionHost>(data_ + "record/");
  connector_ = std::make_unique<devices::DeviceConnector>(session_host_.get());
  _devInfo* device = directory_.lists.devices.front().get();
  ASSERT_TRUE(connector_->ConnectDeviceEntry(device));
  window_ = std::make_unique<CDlgDealRemoteFile>(*operator_, directory_);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

void PlaybackWindowTest::SelectDevice() {
  QTreeWidget* tree = window_->Tree();
  QTreeWidgetItem* area = tree->topLevelItem(0);
  ASSERT_NE(area, nullptr);
  ASSERT_GT(area->childCount(), 0);
  tree->setCurrentItem(area->child(0));
  Settle();
}

void PlaybackWindowTest::PickDay(int day) {
  window_->Calendar()->Calendar()->setSelectedDate(QDate(2024, 5, day));
  Settle();
}

bool PlaybackWindowTest::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

void PlaybackWindowTest::Settle() {
  // Results come back by queued calls after the worker has run.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitFor([this] { return !window_->Worker().Busy(); }));
    QCoreApplication::processEvents();
  }
}

void PlaybackWindowTest::SearchDay(int day) {
  window_->FileList()->SearchDay({2024, 5, day});
  ASSERT_TRUE(WaitFor([this] { return !window_->FileList()->Searching(); }));
  Settle();
}

bool PlaybackWindowTest::PlayRow(int row) {
  CDlgFileList* files = window_->FileList();
  QTreeWidgetItem* item = files->List()->topLevelItem(row);
  if (!item) return false;
  // The list stays disabled for a moment after each play command, so a
  // quick second command is not taken: wait until it takes commands again.
  if (!WaitFor([&] { return files->List()->isEnabled(); })) return false;
  files->List()->setCurrentItem(item);
  item->setSelected(true);
  files->PlaySelected();
  CDlgPlayBkCtrl* control = window_->Control();
  const int pane = control->CurrentPane();
  return WaitFor([&] { return control->Pane(pane).Active() && control->Pane(pane).play_command == 1; });
}

bool PlaybackWindowTest::SawMessage(const char* key) const {
  for (const QString& m : messages_)
    if (m.startsWith(QString::fromUtf8(key))) return true;
  return false;
}

std::string PlaybackWindowTest::DownloadFolder() const { return data_ + "download/IP_127.0.0.1/Download/"; }

}  // namespace palomer::playback::test
