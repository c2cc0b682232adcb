/*
 * Builds the world a live-view test runs in and tears it down again. The Start helpers launch
 * simulated devices, WriteDeviceList records the ports of those that run in list.dat, and
 * OpenMainWindow then opens the program over that list. Connect gives a device entry and its
 * channels a session, which Show needs to start a channel in a grid window. The simulators, the
 * program and the window are members of the fixture, so the helpers depend on this order. The
 * waiting helpers keep Qt's events running while they poll.
 */
#include "live_view_fixture.h"

#include <QTest>
#include <cstring>

#include "base_services/data_folder_saves.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/entry_sessions.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace palomer::test {

void LiveViewTest::SetUp() {
  folders_ = RunFolders(std::string("live_view_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(palomer::EnterDataFolder(folders_.data, nullptr));
}

// Goes from the user of things to what it uses: the window closes while the program object and the
// simulators still exist, and the simulators stop last. Each step tests its pointer, because a
// test may start only some devices or may have closed and reset the window itself.
void LiveViewTest::TearDown() {
  if (dlg_ && !dlg_->IsClosed()) dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  if (nvr_) nvr_->Stop();
  if (camera_) camera_->Stop();
  if (dvr_) dvr_->Stop();
}

void LiveViewTest::StartDvr(DvrOptions options) {
  dvrsim::DvrSimConfig config;
  // Any count other than 16 becomes 4, so asking for 8 gives a 4-channel DVR. The member keeps the
  // result for WriteDeviceList, which writes one entry per channel.
  dvr_channels_ = options.channels == 16 ? 16 : 4;
  config.channels = dvr_channels_;
  if (dvr_channels_ == 16) config.type = 150, config.sub_type = 20;  // the 16-channel model
  config.capability = options.capability;
  config.log_streams = false;
  if (options.stream_video) {
    auto media = dvrsim::LoadLiveMedia(Fixture("h264_352x288"), Fixture("g711u_8k"));
    ASSERT_TRUE(media);
    media->model_code = 0x01000207;
    media->stream_type_code = dvr_channels_ == 16 ? 0x02079614 : 0x02079602;  // 16 or 4 channels
    config.live_source = dvrsim::MkstreamSourceFactory(media);
  }
  dvr_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(dvr_->Start());
}

std::unique_ptr<ipcsim::IpcSim> LiveViewTest::MakeCameraSim(const ipcsim::Options& options) {
  auto sim = std::make_unique<ipcsim::IpcSim>(options);
  ipcsim::LiveBehaviour b;
  for (auto& u : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) b.video_frames.push_back(u.bytes);
  b.audio = ReadFileBytes(Fixture("g711u_8k"));
  b.fps = 25;
  b.close_at_limit = false;
  sim->live().SetBehaviour(b);
  return sim;
}

void LiveViewTest::StartCamera(const std::array<std::uint8_t, 15>* rights) {
  camera_ = MakeCameraSim(ipcsim::Options{});
  if (rights) {
    // The replaced account sits in slot 0 and keeps the name and password "admin", the same login
    // WriteDeviceList stores in every device entry.
    ipcsim::Account admin{"admin", "admin", {}};
    std::memcpy(admin.rights, rights->data(), rights->size());
    camera_->SetAccount(0, admin);
  }
  ASSERT_TRUE(camera_->Start());
}

void LiveViewTest::StartNvr(int channels) {
  ipcsim::Options options;
  options.nvr = true;
  options.channels = channels;
  nvr_ = MakeCameraSim(options);
  nvr_channels_ = channels;
  ASSERT_TRUE(nvr_->Start());
}

void LiveViewTest::WriteDeviceList(const char* area) {
  DeviceLists lists;
  // A device lies in an area, as in every list the program saves.
  auto a = std::make_unique<_GroupInfo>();
  a->id = 0;
  le::SetText(a->name, area ? area : "Area");
  lists.areas.push_back(std::move(a));
  // Adds one device and its channels. `key_of` maps a channel's zero-based number to its key in
  // the list: DVR channel 2 gets key 102 and a name ending in "_Ch03", while its `channel` field
  // stays 2.
  auto device = [&](int id, int kind, std::uint16_t media, std::uint16_t command, const char* name, int channels,
                    int (*key_of)(int)) {
    auto d = std::make_unique<_devInfo>();
    d->kind = kind;
    d->id = id;
    le::SetText(d->address, "127.0.0.1");
    le::SetText(d->name, name);
    le::SetText(d->display, std::string(name) + "(127.0.0.1)");
    d->media_port = media;
    d->command_port = command;
    d->user = "admin";
    d->password = "admin";
    d->channel_count = static_cast<std::uint8_t>(channels);
    for (int c = 0; c < channels; ++c) {
      auto ch = std::make_unique<_ChnlInfo>();
      ch->id = key_of(c);
      ch->device_id = id;
      le::SetText(ch->name, std::string(name) + "(127.0.0.1)_Ch0" + std::to_string(c + 1));
      ch->channel = static_cast<std::uint8_t>(c);
      lists.channels.push_back(std::move(ch));
    }
    lists.devices.push_back(std::move(d));
  };
  if (dvr_) device(kDvrId, kDeviceKindDvr, dvr_->port(), dvr_->rpc_port(), "DVR", dvr_channels_, &DvrChannelKey);
  if (camera_) device(kCameraId, kDeviceKindCamera, 0, camera_->port(), "Camera", 1, &CameraChannelKey);
  if (nvr_) device(kNvrId, kDeviceKindCamera, 0, nvr_->port(), "NVR", nvr_channels_, &NvrChannelKey);
  // -1 means that a window holds no channel, so no window of the list refers to one.
  for (int i = 0; i < kVideoWindowCount; ++i) lists.windows[static_cast<std::size_t>(i)].channel_id = -1;
  std::string error;
  ASSERT_TRUE(SaveDeviceList("list.dat", lists, &error)) << error;
}

void LiveViewTest::OpenMainWindow(int rights) {
  ASSERT_TRUE(palomer::test::OpenProgram(folders_, rights, &app_, &dlg_));
  QTest::qWait(50);
  // Moved aside so that a test's own checks of messages_ start from an empty recorder.
  opening_messages_ = messages_.seen;  // the question about the last session's channels
  messages_.seen.clear();
}

_devInfo* LiveViewTest::Device(int device_id) {
  for (auto& d : dlg_->Directory().Lists().devices)
    if (d && d->id == device_id) return d.get();
  return nullptr;
}

_ChnlInfo* LiveViewTest::Channel(int key) { return dlg_->Directory().FindChannelByKey(key); }

void LiveViewTest::Connect(int device_id) {
  _devInfo* d = Device(device_id);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(ConnectDeviceEntry(dlg_->Sessions().Connector(), d));
  ASSERT_NE(d->session, nullptr);
  // The channel entries carry their own session pointer, so it is copied to each channel of this
  // device.
  for (auto& c : dlg_->Directory().Lists().channels)
    if (c && c->device_id == device_id) c->session = d->session;
}

int LiveViewTest::Show(int index, int channel_key) {
  CDlgVideoOutput* w = Window(index);
  _ChnlInfo* c = Channel(channel_key);
  _devInfo* d = c ? dlg_->Directory().FindDeviceOfChannel(c) : nullptr;
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // here and the next line leaves with -99.
  EXPECT_TRUE(w && c && d);
  if (!w || !c || !d) return -99;
  w->SetChannelKey(channel_key);
  w->SetCaption(QString::fromUtf8(c->name));
  c->window = w;
  const std::string& user = d->user;
  const std::string& password = d->password;
  return w->StartChannel(d->session, c->channel, c->stream, user, password);
}

void LiveViewTest::FinishSaves() {
  ASSERT_NE(app_->Saves(), nullptr);
  ASSERT_TRUE(app_->Saves()->FinishUntil(palomer::DataFolderSaves::Clock::now() + std::chrono::seconds(30)));
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of zero. The wait between two tests handles Qt events; a plain sleep would block the
// thread that has to handle them.
bool LiveViewTest::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

bool LiveViewTest::WaitForPictures(int index, long pictures) {
  CDlgVideoOutput* w = Window(index);
  // Compares the sink's count as it stands, so pictures delivered before the call count too.
  return w && WaitFor([&] { return w->Sink()->Delivered() >= pictures; });
}

std::string LiveViewTest::LogObject() const {
  const std::string device = dvr_ ? "DVR (127.0.0.1:" + std::to_string(dvr_->port())
                                  : "Camera (127.0.0.1:" + std::to_string(camera_ ? camera_->port() : 0);
  return "]{" + device + ")}<Admin>";
}

// Only text ended by a newline becomes a line: "a\r\nb" gives just "a", which leaves out a last
// line that is still incomplete. Carriage returns are dropped wherever they stand.
std::vector<std::string> LiveViewTest::LogLines() const {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : ReadText(folders_.data + "log.txt")) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  return lines;
}

CDlgVideoOutput* LiveViewTest::Window(int index) { return dlg_ ? dlg_->Grid().VideoWindow(index) : nullptr; }

}  // namespace palomer::test
