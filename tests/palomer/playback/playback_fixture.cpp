/*
 * Builds the world a playback test runs in: a scratch data folder, a simulated DVR or camera with
 * recordings cut from one looped clip, a directory entry that points at it, and the real playback
 * window on top. SetUp prepares the folder and catches message boxes; a test then starts a
 * simulator, adds recordings, opens the window, selects the device and searches a day, in that
 * order, as each step uses what the one before left in the members. Work finishes on the window's
 * worker and comes back as queued calls, so the helpers poll while running the event loop instead
 * of sleeping. TearDown takes it all apart from the window down.
 */
#include "playback_fixture.h"

#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base_services/data_folder.h"
#include "base_services/lang_texts.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/dvr_session.h"
#include "mkstream_source.h"
#include "recorded_stream.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_playback_output.h"
#include "core/live_view/video_surface_sink.h"
#include "ui/file_list_ctrl.h"
#include "ui/video_static.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_search_pannel.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/message_box.h"

namespace palomer::playback::test {

namespace {

// The fake operator with the texts of the English language file.
class EnglishOperator final : public palomer::test::FakeOperator {
 public:
  explicit EnglishOperator(const std::string& data)
      : FakeOperator("Operator7", 0x3FF, data), texts_(PALOMER_LANG_DIR, palomer::kLangEnglish) {}
  QString GetLangText(std::string_view key) const override { return QString::fromStdString(texts_.Get(key)); }

 private:
  palomer::LangTexts texts_;
};

}  // namespace

// The error_code form does not throw, so a missing file gives 0, the same as an empty one.
std::uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// With -count_frames ffprobe reads the stream through and counts what it finds, so a file cut
// short gives the frames really in it. A failed run gives -1.
long ProbeFrames(const std::string& path) {
  std::string out;
  if (palomer::test::RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                                &out) != 0)
    return -1;
  // stol takes the leading digits and ignores the line end after them. It throws when there is no
  // number, as for a file without a video stream, and that too becomes -1.
  try {
    return std::stol(out);
  } catch (...) {
    return -1;
  }
}

// A folder that does not exist gives an empty list, since the iterator built with an error code
// starts at its end. The names are sorted because directory order is unspecified, and tests
// compare whole lists.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

QImage Shoot(QWidget* widget, const char* name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string folder = std::string(dir ? dir : "screenshots") + "/playback";
  std::filesystem::create_directories(folder);
  // Lets pending layout and paint events run first, so the picture shows the widget's present
  // state.
  QCoreApplication::processEvents();
  const QImage picture = widget->grab().toImage();
  return picture.save(QString::fromStdString(folder + "/" + name + ".png")) ? picture : QImage();
}

void PlaybackWindowTest::SetUp() {
  // The folder is named after suite and test, so two tests do not share files. The closing slash
  // matters: paths are made by plain joining, such as data_ + "record/".
  data_ = palomer::test::ScratchDir(std::string("playback_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          "/";
  ASSERT_TRUE(palomer::EnterDataFolder(data_, nullptr));
  operator_ = std::make_unique<palomer::test::FakeOperator>("Operator7", 0x3FF, data_);
  // Each box is answered with OK at once and its text kept in order, so no test stops at a box
  // waiting for a person. The hook holds this, which is why TearDown must remove it.
  palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
    messages_.push_back(r.text);
    return static_cast<int>(palomer::ui::kIdOk);
  });
  SetEZoomMode(false);
}

PlayPane& PlaybackWindowTest::CurrentPane() const { return Control()->Pane(Control()->CurrentPane()); }

// Destroys the operator made in SetUp. ShowWindow hands *operator_ to the window, so this has to
// come before it.
void PlaybackWindowTest::UseEnglishTexts() { operator_ = std::make_unique<EnglishOperator>(data_); }

// The order counts. The window goes first, while the operator and directory it was given still
// exist and the hook can still answer a box it raises. Sessions are then disconnected while their
// simulator still runs, and the simulators stop last.
void PlaybackWindowTest::TearDown() {
  window_.reset();
  palomer::ui::SetMessageBoxHook(nullptr);
  // Sessions end as a disconnect ends them (a camera's login too).
  for (auto& d : directory_.lists.devices) DisconnectDevice(directory_.lists, *d, {});
  if (dvr_) dvr_->Stop();
  if (camera_) camera_->Stop();
  SetEZoomMode(false);
}

void PlaybackWindowTest::LoadMedia(const std::string& video) {
  media_ = dvrsim::LoadLiveMedia(palomer::test::Fixture(video), palomer::test::Fixture("g711u_8k"));
  ASSERT_TRUE(media_);
}

// Adds one area and one device inside it, joined by kAreaId. SelectDevice looks for the device as
// the first child of the first area and ConnectEntry takes the first device, so the helpers serve
// one entry per test.
void PlaybackWindowTest::AddEntry(int kind, std::uint16_t media_port, std::uint16_t command_port,
                                  const char* display, int channels) {
  auto area = std::make_unique<_GroupInfo>();
  area->id = kAreaId;
  le::SetText(area->name, sizeof area->name, "Site");
  directory_.lists.areas.push_back(std::move(area));
  auto device = std::make_unique<_devInfo>();
  device->kind = kind;
  device->id = kDeviceId;
  device->area_id = kAreaId;
  le::SetText(device->address, sizeof device->address, "127.0.0.1");
  le::SetText(device->display, sizeof device->display, display);
  device->media_port = media_port;
  device->command_port = command_port;
  device->user = "admin";
  device->password = "admin";
  device->channel_count = static_cast<std::uint8_t>(channels);
  directory_.lists.devices.push_back(std::move(device));
}

// The media must be loaded before the live source is made from it, and the entry comes last
// because it takes its ports from the started simulator.
void PlaybackWindowTest::StartDvr(DvrSetup setup) {
  dvrsim::DvrSimConfig config;
  config.channels = setup.channels;
  config.capability = setup.capability;
  config.pace = setup.pace;
  config.log_streams = false;
  LoadMedia(setup.video);
  config.live_source = dvrsim::MkstreamSourceFactory(media_);
  dvr_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(dvr_->Start());
  AddEntry(kDeviceKindDvr, dvr_->port(), dvr_->rpc_port(), "DVR(127.0.0.1)", setup.channels);
}

// The clip is loaded here because AddCameraRecording cuts its recordings from media_.
void PlaybackWindowTest::StartCamera(CameraSetup setup) {
  LoadMedia("h264_352x288");
  ipcsim::Options options;
  options.nvr = setup.nvr;
  options.channels = setup.channels;
  camera_ = std::make_unique<ipcsim::IpcSim>(options);
  ASSERT_TRUE(camera_->Start());
  AddEntry(kDeviceKindCamera, 0, camera_->port(), setup.nvr ? "NVR(127.0.0.1)" : "Camera(127.0.0.1)",
           setup.channels);
}

std::string PlaybackWindowTest::AddCameraRecording(int channel, int day, dvrsim::ClockOfDay start, int seconds,
                                                   std::uint32_t type) {
  ipcsim::RecordedFile f;
  f.channel_mask = 1u << channel;
  f.record_type = type;
  f.year = 2024;
  f.month = 5;
  f.day = day;
  f.start_hour = start.hour;
  f.start_minute = start.minute;
  f.start_second = start.second;
  // The end stays within the day: 23:59:50 plus 20 seconds would be 86410, is held at 86399 and
  // becomes 23:59:59. Only the stated end is held; the pictures and sound still fill all the
  // seconds asked for.
  const int end = std::min(start.seconds() + seconds, 24 * 3600 - 1);
  f.end_hour = end / 3600;
  f.end_minute = end / 60 % 60;
  f.end_second = end % 60;
  char name[128];
  // Channel 1 on day 6 at 10:00:00 gives /hdd00/p01/ch02/R240506_100000_02.264. The two-digit
  // channel keeps the date at characters 17 to 22, counted from 0.
  std::snprintf(name, sizeof name, "/hdd00/p01/ch%02d/R24%02d%02d_%02d%02d%02d_%02d.264", channel + 1, 5, day,
                start.hour, start.minute, start.second, channel + 1);
  f.name = name;
  // The clip looped until it fills the span.
  const std::size_t frames = static_cast<std::size_t>(seconds) * 1000000u / media_->frame_interval_us;
  // At 40000 microseconds a picture, 4 seconds need 100 pictures; a clip of 30 would be run
  // through three times and then give its first 10 again.
  std::vector<mkstream::AccessUnit> video;
  for (std::size_t i = 0; video.size() < frames; ++i) video.push_back(media_->video[i % media_->video.size()]);
  std::vector<std::int16_t> audio;
  for (std::size_t i = 0; audio.size() < static_cast<std::size_t>(seconds) * 8000u; ++i)
    audio.push_back(media_->audio[i % media_->audio.size()]);
  ipcsim::RecordStream(f, video, audio);
  camera_->AddRecording(std::move(f));
  // Taken from the buffer, since f has been moved into the simulator.
  return name;
}

std::vector<ipcsim::CommandLog> PlaybackWindowTest::CameraCommands(std::uint32_t code) const {
  std::vector<ipcsim::CommandLog> out;
  for (auto& c : camera_->Commands())
    if (c.request.code == code) out.push_back(c);
  return out;
}

// Returns the name the store gives back, which a caller needs when it passed none.
std::string PlaybackWindowTest::AddRecording(int channel, int day, dvrsim::ClockOfDay start, int seconds,
                                             std::uint32_t type, const std::string& name) {
  dvrsim::Recording r = dvrsim::MakeRecording(*media_, channel, 24, 5, static_cast<std::uint8_t>(day), start, seconds, type);
  if (!name.empty()) r.name = name;
  return dvr_->recordings().Add(std::move(r));
}

void PlaybackWindowTest::OpenWindow() {
  ConnectEntry();
  ShowWindow();
}

// The connector is given a bare pointer to the session host, so the host is made first and, being
// declared earlier, destroyed later. A simulator must have been started, or there is no first
// device.
void PlaybackWindowTest::ConnectEntry() {
  session_host_ = std::make_unique<devices::test::FakeSessionHost>(data_ + "record/");
  connector_ = std::make_unique<devices::DeviceConnector>(session_host_.get());
  _devInfo* device = directory_.lists.devices.front().get();
  ASSERT_TRUE(ConnectDeviceEntry(*connector_, device));
}

void PlaybackWindowTest::ShowWindow() {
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

// The calendar signals only a change, so picking the day already selected starts nothing.
void PlaybackWindowTest::PickDay(int day) {
  window_->Calendar()->Calendar()->setSelectedDate(QDate(2024, 5, day));
  Settle();
}

// The condition is tested before the clock, so one that already holds returns at once. qWait runs
// the event loop between tests, which lets queued results arrive; a state that lasts less than
// about 10 ms can be missed.
bool PlaybackWindowTest::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

// A delivered result may itself give the worker a new job, which a single round would miss. Three
// rounds follow such a chain a few steps, not without end.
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

// False when there is no such row, or when the list or the pane does not get ready within the time
// limit.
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

// On a timeout it adds a failure with the state of each stage, from bytes received to pictures
// delivered, and returns false, so the caller decides whether to go on.
bool PlaybackWindowTest::WaitForPictures(int pane, long pictures) {
  auto* shown = window_->Panes()->Pane(pane);
  if (WaitFor([&] { return shown->Sink()->Delivered() >= pictures; })) return true;
  // Where the pictures stopped: the device's bytes, the player, the sink.
  const PlayPane& p = window_->Control()->Pane(pane);
  ADD_FAILURE() << "pane " << pane << ": received " << p.received.load() << " of " << p.file_length
                << " bytes, device ended " << p.device_ended.load() << ", position " << p.position.load()
                << ", waiting for data " << p.waiting_for_data.load() << ", ended " << p.ended.load()
                << ", active " << p.Active() << "; sink presented " << shown->Sink()->Presented() << ", converted "
                << shown->Sink()->Converted() << ", delivered " << shown->Sink()->Delivered() << "; surface "
                << shown->Surface()->width() << "x" << shown->Surface()->height() << " visible "
                << shown->Surface()->isVisible();
  return false;
}

void PlaybackWindowTest::Drag(int pane, QPoint from, QPoint to) {
  CVideoStatic* surface = window_->Panes()->Pane(pane)->Surface();
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
  // Built by hand so that the move carries the left button as held down, which makes it a drag.
  // The button argument is NoButton because no button caused the event. It is one jump from start
  // to end, with no points between.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
}

// Compares only the start, so values filled in after the key do not matter, but a short key also
// matches longer ones that begin with it. With the English texts the boxes hold the text and not
// the key.
bool PlaybackWindowTest::SawMessage(const char* key) const {
  for (const QString& m : messages_)
    if (m.startsWith(QString::fromUtf8(key))) return true;
  return false;
}

// The address in the path is the one AddEntry gives the device. The closing slash lets callers
// append a file name directly.
std::string PlaybackWindowTest::DownloadFolder() const { return data_ + "download/IP_127.0.0.1/Download/"; }

}  // namespace palomer::playback::test
