// A live-view window built on small fake hosts, without the main window: it
// shows a channel of the simulated DVR through a session of its own
// connector, writes its log lines under the fake operator's name, asks the
// fake grid when it is selected, and opens windows through the fake
// launcher only for an operator with the right.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <set>

#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/entry_sessions.h"
#include "core/live_view/video_surface_sink.h"
#include "core/users/user_store.h"
#include "devices/device_connection.h"
#include "dvr_sim.h"
#include "../../devices/fake_session_host.h"
#include "fake_live_view_hosts.h"
#include "mkstream_source.h"
#include "support/fixtures.h"
#include "ui/message_box.h"
#include "ui/video_static.h"

namespace palomer::test {
namespace {

constexpr int kChannelKey = 101;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

class VideoOutputOnFakeHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = ScratchDir(std::string("video_output_hosts_") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    ASSERT_TRUE(palomer::EnterDataFolder(data_, nullptr));
    context_ = std::make_unique<FakeOperator>("Operator7", kRightLiveView, data_);
    palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
      messages_.push_back(r.text);
      return static_cast<int>(palomer::ui::kIdOk);
    });
    container_.resize(2 * 356, 307);
    for (int i = 0; i < 2; ++i) {
      auto* w = new CDlgVideoOutput({*context_, directory_, grid_, launcher_}, i, &container_);
      w->setGeometry(i * 356, 0, 354, 307);
      grid_.windows.push_back(w);
    }
    container_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container_));
  }
  void TearDown() override {
    palomer::ui::SetMessageBoxHook(nullptr);
    for (CDlgVideoOutput* w : grid_.windows) w->ClearWindow();
    for (auto& d : directory_.lists.devices) {
      delete d->session;
      d->session = nullptr;
    }
    if (dvr_) dvr_->Stop();
  }

  // A DVR simulator streaming the test clip, and its entry with one channel
  // in the fake directory.
  void StartDvr() {
    dvrsim::DvrSimConfig config;
    config.channels = 4;
    config.log_streams = false;
    auto media = dvrsim::LoadLiveMedia(Fixture("h264_352x288"), Fixture("g711u_8k"));
    ASSERT_TRUE(media);
    media->model_code = 0x01000207;
    media->stream_type_code = 0x02079602;
    config.live_source = dvrsim::MkstreamSourceFactory(media);
    dvr_ = std::make_unique<dvrsim::DvrSim>(config);
    ASSERT_TRUE(dvr_->Start());

    auto device = std::make_unique<_devInfo>();
    device->kind = kDeviceKindDvr;
    device->id = 1;
    le::SetText(device->address, "127.0.0.1");
    device->media_port = dvr_->port();
    device->command_port = dvr_->rpc_port();
    device->user = "admin";
    device->password = "admin";
    device->channel_count = 4;
    auto channel = std::make_unique<_ChnlInfo>();
    channel->id = kChannelKey;
    channel->device_id = 1;
    le::SetText(channel->name, "DVR(127.0.0.1)_Ch01");
    channel->channel = 0;
    directory_.lists.devices.push_back(std::move(device));
    directory_.lists.channels.push_back(std::move(channel));
  }

  std::string data_;
  std::unique_ptr<FakeOperator> context_;
  FakeDirectory directory_;
  FakeGrid grid_;
  FakeLauncher launcher_;
  QWidget container_;
  std::vector<QString> messages_;
  std::unique_ptr<dvrsim::DvrSim> dvr_;
};

TEST_F(VideoOutputOnFakeHosts, ShowsTheSimulatedDvrsPicture) {
  StartDvr();
  devices::test::FakeSessionHost session_host(data_ + "record/");
  devices::DeviceConnector connector(&session_host);
  _devInfo* device = directory_.lists.devices.front().get();
  _ChnlInfo* channel = directory_.lists.channels.front().get();
  ASSERT_TRUE(ConnectDeviceEntry(connector, device));
  DeviceSession* session = device->session;
  ASSERT_NE(session, nullptr);
  channel->session = session;

  CDlgVideoOutput* w = grid_.windows[1];
  w->SetChannelKey(kChannelKey);
  w->SetCaption(QString::fromUtf8(channel->name));
  channel->window = w;
  ASSERT_EQ(w->StartChannel(session, 0, 0, "admin", "admin"), 0);
  ASSERT_TRUE(WaitFor([&] { return w->Sink()->Delivered() >= 10; }));
  EXPECT_EQ(w->GetChannel(), 0);
  EXPECT_EQ(w->Title(), "DVR(127.0.0.1)_Ch01");
  ASSERT_TRUE(WaitFor([&] { return w->Surface()->HasPicture(); }));

  // The middle of the surface is lit and not one flat colour.
  const QImage shot = w->Surface()->grab().toImage();
  std::set<QRgb> colours;
  int lit = 0;
  for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 9)
    for (int x = shot.width() / 4; x < shot.width() * 3 / 4; x += 9) {
      colours.insert(shot.pixel(x, y));
      lit += qGray(shot.pixel(x, y)) > 30;
    }
  EXPECT_GT(lit, 20);
  EXPECT_GT(colours.size(), 5u);

  // Closing the channel writes its log line under the fake operator's name,
  // in the fake operator's data folder.
  w->ClearWindow();
  EXPECT_FALSE(w->Surface()->HasPicture());
  const std::string log = ReadFile(data_ + "log.txt");
  EXPECT_NE(log.find("Operator7"), std::string::npos) << log;
}

TEST_F(VideoOutputOnFakeHosts, SelectionAndMenuCommandsGoToTheHosts) {
  CDlgVideoOutput* w0 = grid_.windows[0];
  CDlgVideoOutput* w1 = grid_.windows[1];
  grid_.sound_state = 1;
  QTest::mouseClick(w1, Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_EQ(grid_.current, 1);
  EXPECT_TRUE(w1->IsSelected());
  EXPECT_FALSE(w0->IsSelected());
  EXPECT_EQ(grid_.sound_state, 0);
  EXPECT_EQ(grid_.sound_off, std::vector<int>{0}) << "the previously selected window's sound goes off";
  EXPECT_EQ(directory_.syncs, 1);

  // A command whose right the operator lacks says so and opens nothing.
  w1->OnCommand(CDlgVideoOutput::kCmdRemoteSetup);
  EXPECT_EQ(launcher_.remote_setup, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "IDS_NOAUTH");
  context_->SetRights(kRightLiveView | kRightRemoteConfig);
  w1->OnCommand(CDlgVideoOutput::kCmdRemoteSetup);
  EXPECT_EQ(launcher_.remote_setup, 1);
  w1->OnCommand(CDlgVideoOutput::kCmdEMap);
  EXPECT_EQ(launcher_.emap, 1);

  // A double-click on a window of a multi-window layout shows it alone.
  QTest::mouseDClick(w0, Qt::LeftButton, {}, QPoint(10, 30));
  ASSERT_FALSE(grid_.layouts.empty());
  EXPECT_EQ(grid_.layouts.back(), std::make_pair(0, 1));
}

}  // namespace
}  // namespace palomer::test
