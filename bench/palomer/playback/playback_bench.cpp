// Remote playback through the playback window with the simulated DVR
// sending unpaced, each figure a ratio against a baseline of the same run:
// - play start to the first picture shown, in a one-hour recording, against
//   plain libavcodec decoding one group of pictures of that stream;
// - a seek (while paused) to the first picture from the new place in the
//   same recording, against the same group decode;
// - processor time of four panes playing for a while (60 s by default)
//   against ffmpeg decoding the same four streams' pictures;
// - a 256 MB download into an AVI file against a raw loopback copy of the
//   same bytes into a file.
//
//   playback_bench [seconds of four panes]     (default 60)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_plain_decoder.h"
#include "bench_process.h"
#include "bench_verdict.h"
#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/entry_sessions.h"
#include "core/live_view/video_surface_sink.h"
#include "devices/device_connection.h"
#include "dvr_sim.h"
#include "xj_viruzudo.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "palomer/core/live_view/fake_live_view_hosts.h"
#include "palomer/devices/fake_session_host.h"
#include "playback/dlg_deal_remote_file.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "support/fixtures.h"
#include "ui/file_list_ctrl.h"
#include "ui/message_box.h"
#include "ui/pro_slider_ctrl.h"
#include "ui/video_static.h"

namespace {

namespace pb = palomer::playback;
using Clock = std::chrono::steady_clock;
// Group length in pictures, used both for the reference decode and for the short file that
// measures ffmpeg's start. The clip needs at least this many access units, since GroupMs indexes
// them without a check.
constexpr int kGroup = 25;
// Sets only the length of the big recording. The recording is cut to whole seconds, so its real
// size, which the printed line gives, differs a little.
constexpr std::size_t kDownloadBytes = 256u << 20;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs the GUI thread until `done` holds; false after `limit`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  // The condition is tested before the deadline, so one that already holds returns true without
  // running any event. Call it on the GUI thread, because the window's work advances only through
  // the events processed here.
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Keeps the wait from spinning a whole core. It also sets the grain of each latency measured
    // through WaitFor, a fraction of a millisecond against figures in milliseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Plain decoding of the stream's first group of pictures, milliseconds.
double GroupMs(const std::vector<mkstream::AccessUnit>& units) {
  bench::PlainDecoder d;
  // The clock starts once the decoder exists, so its construction is not part of the group's time.
  const auto t0 = Clock::now();
  int pictures = 0;
  for (int i = 0; i < kGroup; ++i) pictures += d.Decode(units[static_cast<std::size_t>(i)].bytes);
  // A decoder may hold pictures back until the end of the stream. Without the flush the count
  // could stay below 25 and the result would be -1.
  pictures += d.Flush();
  return pictures == kGroup ? MsSince(t0) : -1;
}

// The bytes sent over a loopback connection and written to a file with the
// same block size the download uses; milliseconds, -1 on failure.
double RawLoopbackCopyMs(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0 from the zeroed structure, so bind lets the system pick a free one.
  // getsockname then writes the chosen port back into the same structure, which connect uses
  // below.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(listener);
    return -1;
  }
  const auto t0 = Clock::now();
  // The socket is already listening, so the connect below can succeed before this thread reaches
  // accept. Closing the accepted socket is what ends the receive loop, whose recv then returns 0.
  std::thread sender([&] {
    const int s = ::accept(listener, nullptr, nullptr);
    if (s < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      // At most 64 KB is offered per call, and send may take less, so the position advances by
      // what it reports. MSG_NOSIGNAL turns a closed peer into an error return instead of a
      // SIGPIPE that would end the process.
      const ssize_t sent = ::send(s, bytes.data() + at, std::min<std::size_t>(64 * 1024, bytes.size() - at),
                                  MSG_NOSIGNAL);
      if (sent <= 0) break;
      at += static_cast<std::size_t>(sent);
    }
    ::close(s);
  });
  const int c = ::socket(AF_INET, SOCK_STREAM, 0);
  std::size_t got = 0;
  if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> block(64 * 1024);
    ssize_t r;
    // If the file cannot be opened nothing is read and the count stays 0, which gives -1 at the
    // end.
    while (f && (r = ::recv(c, block.data(), block.size(), 0)) > 0) {
      std::fwrite(block.data(), 1, static_cast<std::size_t>(r), f);
      got += static_cast<std::size_t>(r);
    }
    if (f) std::fclose(f);
  }
  ::close(c);
  // The receiving socket is closed before this join, so a sender still blocked in send gets an
  // error and leaves its loop. The thread uses the listener and the bytes by reference, so both
  // must outlast it.
  sender.join();
  ::close(listener);
  // The time covers connecting, copying and closing the file. No sync is asked for, so the data
  // may still be in the page cache, and removing the file is not counted.
  const double ms = MsSince(t0);
  std::filesystem::remove(path);
  return got == bytes.size() ? ms : -1;
}

// Processor time ffmpeg takes to decode the file's pictures (one thread).
double FfmpegDecodeCpu(const std::string& path) {
  rusage before{}, after{};
  // RUSAGE_CHILDREN adds up the children already waited for. The difference is this ffmpeg's time
  // only if no other child is reaped between the two readings, and the second must come after
  // Finish.
  getrusage(RUSAGE_CHILDREN, &before);
  bench::Child ffmpeg;
  if (!ffmpeg.Start({"ffmpeg", "-v", "error", "-threads", "1", "-f", "h264", "-i", path, "-f", "null", "-"}, false))
    return -1;
  if (ffmpeg.Finish(false) != 0) return -1;
  getrusage(RUSAGE_CHILDREN, &after);
  // Joins the two parts of a timeval: 1 s and 250000 µs become 1.25.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
}

// Pictures the library decoded for a pane, and the pane surface's delivery
// count at the latest decode (set on the player's thread).
struct DecodeWatch {
  // Must be set before the callback is registered, as OnDecoded uses it without a check.
  palomer::VideoSurfaceSink* sink = nullptr;
  std::atomic<long> delivered_then{0};
  std::atomic<long> decoded{0};
  static void OnDecoded(void*, int, const unsigned char*, int, const QZ_DVR_MEDIA_PICTURE_INFO_S*, int, void* user) {
    auto* w = static_cast<DecodeWatch*>(user);
    // Stored before the decode count goes up. A waiter that sees the new count then also sees a
    // delivery count at least as recent; in the other order it could compare with an old one and
    // end its wait too early.
    w->delivered_then = w->sink->Delivered();
    ++w->decoded;
  }
};

// Holds the simulator, the device connection and the playback window for the whole run. The order
// is Open, then adding recordings to dvr(), then Show, which searches for them, then the
// measurements and Close. Everything but dvr(), Scratch() and Close() needs a successful Show
// first.
class Rig {
 public:
  bool Open(const std::shared_ptr<dvrsim::LiveMedia>& media) {
    // The slash at the end matters, since file and folder names are appended to this string
    // directly.
    data_ = palomer::test::ScratchDir("playback_bench") + "/";
    if (!palomer::EnterDataFolder(data_, nullptr)) return false;
    operator_ = std::make_unique<palomer::test::FakeOperator>("bench", 0x3FF, data_);
    // Answers each message box with OK, so that none waits for a user in an unattended run.
    palomer::ui::SetMessageBoxHook([](const palomer::ui::MessageRequest&) { return static_cast<int>(palomer::ui::kIdOk); });
    dvrsim::DvrSimConfig config;
    config.channels = 4;
    config.pace = false;
    config.log_streams = false;
    config.live_source = dvrsim::MkstreamSourceFactory(media);
    dvr_ = std::make_unique<dvrsim::DvrSim>(config);
    if (!dvr_->Start()) return false;
    auto area = std::make_unique<palomer::_GroupInfo>();
    palomer::le::SetText(area->name, sizeof area->name, "Site");
    directory_.lists.areas.push_back(std::move(area));
    auto device = std::make_unique<palomer::_devInfo>();
    device->kind = palomer::kDeviceKindDvr;
    device->id = 1;
    palomer::le::SetText(device->address, sizeof device->address, "127.0.0.1");
    palomer::le::SetText(device->display, sizeof device->display, "DVR(127.0.0.1)");
    // Both ports are read from the running simulator, so this has to follow Start.
    device->media_port = dvr_->port();
    device->command_port = dvr_->rpc_port();
    device->user = "admin";
    device->password = "admin";
    // Matches the four channels given to the simulator, one for each pane's recording.
    device->channel_count = 4;
    directory_.lists.devices.push_back(std::move(device));
    return true;
  }
  dvrsim::DvrSim& dvr() { return *dvr_; }

  bool Show() {
    host_ = std::make_unique<palomer::devices::test::FakeSessionHost>(data_ + "record/");
    connector_ = std::make_unique<palomer::devices::DeviceConnector>(host_.get());
    if (!palomer::ConnectDeviceEntry(*connector_, directory_.lists.devices.front().get())) return false;
    window_ = std::make_unique<CDlgDealRemoteFile>(*operator_, directory_);
    window_->show();
    QTreeWidgetItem* area = window_->Tree()->topLevelItem(0);
    if (!area || area->childCount() == 0) return false;
    window_->Tree()->setCurrentItem(area->child(0));
    if (!Settle()) return false;
    // This is the date Run gives its recordings (24, 5, 6). If one changes without the other,
    // RowOf finds nothing and the run stops.
    window_->FileList()->SearchDay({2024, 5, 6});
    return WaitFor([&] { return !window_->FileList()->Searching(); }) && Settle();
  }
  bool Settle() {
    // Events handled once the worker is idle can give it new work, so idling and event handling
    // are repeated three times rather than checked once.
    for (int i = 0; i < 3; ++i) {
      if (!WaitFor([&] { return !window_->Worker().Busy(); })) return false;
      QCoreApplication::processEvents();
    }
    return true;
  }
  // The index into Rows() also serves as the row of the list widget in Play, so the two must be in
  // the same order.
  int RowOf(const std::string& name) const {
    const auto& rows = window_->FileList()->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // Plays row `row` in pane `pane` as a double click does; the play
  // command's time.
  Clock::time_point Play(int pane, int row) {
    CDlgFileList* files = window_->FileList();
    // The list can be disabled for a time, so the selection waits until it takes input again.
    WaitFor([&] { return files->List()->isEnabled(); });
    window_->Control()->SelectPane(pane);
    QTreeWidgetItem* item = files->List()->topLevelItem(row);
    files->List()->setCurrentItem(item);
    item->setSelected(true);
    // Choosing the pane and the row is done by now; only the play command and what follows it are
    // timed.
    const auto t0 = Clock::now();
    files->PlaySelected();
    return t0;
  }
  // A running count rather than the number for one play, so callers take a reading first and
  // compare or subtract.
  long Pictures(int pane) const { return window_->Panes()->Pane(pane)->Sink()->Delivered(); }
  palomer::VideoSurfaceSink* Sink(int pane) const { return window_->Panes()->Pane(pane)->Sink(); }
  CDlgPlayBkCtrl* Control() const { return window_->Control(); }
  CDlgFileList* Files() const { return window_->FileList(); }
  std::string Scratch() const { return data_; }

  void Close() {
    // The window goes first, as it works on the operator, the directory and the connections. The
    // devices are disconnected while the simulator still runs, and the scratch folder is removed
    // last, when nothing writes there any more.
    window_.reset();
    for (auto& d : directory_.lists.devices) palomer::DisconnectDevice(directory_.lists, *d, {});
    if (dvr_) dvr_->Stop();
    palomer::ui::SetMessageBoxHook(nullptr);
    bench::RemoveScratch(data_);
  }

 private:
  std::string data_;
  std::unique_ptr<palomer::test::FakeOperator> operator_;
  // Members are destroyed in reverse order of declaration. The window therefore goes before the
  // directory and operator it was given by reference, and the connector before the host it points
  // to.
  palomer::test::FakeDirectory directory_;
  std::unique_ptr<palomer::devices::test::FakeSessionHost> host_;
  std::unique_ptr<palomer::devices::DeviceConnector> connector_;
  std::unique_ptr<dvrsim::DvrSim> dvr_;
  std::unique_ptr<CDlgDealRemoteFile> window_;
};

// Runs the three measurements in turn and gives 1 when the setup or the play and seek part fails.
// A later part without a figure is reported as failed while the exit code stays 0, and so does a
// ratio beyond its goal.
int Run(int seconds) {
  const auto media = dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_352x288"), "");
  if (!media) {
    bench::Failed("playback", "no fixture");
    return 1;
  }
  Rig rig;
  if (!rig.Open(media)) {
    bench::Failed("playback", "the simulator does not start");
    return 1;
  }
  // A one-hour recording, four of five minutes on four channels, and one of
  // 256 MB (the clip looped).
  const std::string hour = rig.dvr().recordings().Add(dvrsim::MakeRecording(*media, 0, 24, 5, 6, {10, 0, 0}, 3600));
  std::vector<std::string> quarter;
  for (int ch = 0; ch < 4; ++ch)
    quarter.push_back(rig.dvr().recordings().Add(dvrsim::MakeRecording(*media, ch, 24, 5, 6, {12, 0, 0}, 300)));
  // Bytes per second, taken from a 300 s recording and used to turn 256 MB into a duration. At
  // 100,000 bytes a second, 268,435,456 / 100,000 gives 2684, and the added second makes 2685, so
  // rounding down does not leave the file short.
  const std::size_t per_second = rig.dvr().recordings().Find(quarter[0])->bytes.size() / 300;
  const std::string big = rig.dvr().recordings().Add(dvrsim::MakeRecording(
      *media, 1, 24, 5, 6, {13, 0, 0}, static_cast<int>(kDownloadBytes / per_second + 1)));
  if (!rig.Show()) {
    bench::Failed("playback", "the window does not open");
    return 1;
  }
  const int hour_row = rig.RowOf(hour), big_row = rig.RowOf(big);
  if (hour_row < 0 || big_row < 0) {
    bench::Failed("playback", "the recordings are not listed");
    return 1;
  }
  bool ok = true;

  // ---- play start and seek in the hour
  std::vector<double> start_ms, seek_ms, group_ms;
  for (int i = 0; ok && i < 5; ++i) {
    // Each of the five starts begins with playback stopped and the worker idle, so nothing left
    // from the round before runs into the time.
    rig.Control()->StopAll();
    rig.Settle();
    // The reference decode is repeated beside each measurement, so a change in the machine's speed
    // during the run touches both sides of the ratio.
    group_ms.push_back(GroupMs(media->video));
    const long before = rig.Pictures(0);
    const auto t0 = rig.Play(0, hour_row);
    ok = WaitFor([&] { return rig.Pictures(0) > before; });
    if (ok) start_ms.push_back(MsSince(t0));
  }
  PlayPane& pane = rig.Control()->Pane(0);
  // Waits until the whole hour has arrived, so the seeks work on data already received and their
  // times hold no transfer.
  ok = ok && WaitFor([&] { return pane.received.load() >= pane.file_length; }, std::chrono::seconds(120));
  // A paused player shows its picture again and again without decoding:
  // the first picture from the new place is the first one decoded after the
  // seek, and it is on the surface at the first delivery after its decode.
  DecodeWatch watch;
  watch.sink = rig.Sink(0);
  ok = ok && QZ_DVR_MEDIA_SetDecCallBack(pane.decoder.load(), pane.play_channel, &DecodeWatch::OnDecoded, &watch) == 0;
  // The fixed seed gives the same sequence of seek places in each run, which keeps runs
  // comparable.
  std::mt19937 random(7);
  for (int i = 0; ok && i < 20; ++i) {
    group_ms.push_back(GroupMs(media->video));
    rig.Control()->OnPause();
    // A picture being decoded as the pause came is let through first.
    for (long seen = -1; seen != watch.decoded.load();) {
      // Ends once a whole 100 ms wait brings no new decode. Starting from -1 forces at least one
      // wait: with 40 decoded, seen becomes 40; if 41 is found after the wait, it goes round
      // again.
      seen = watch.decoded.load();
      // The condition never holds, so this is a plain 100 ms pause that still handles GUI events.
      WaitFor([] { return false; }, std::chrono::milliseconds(100));
    }
    const long before = watch.decoded.load();
    // Gives places from 50 to 949: a draw of 1234 leaves 334 and puts the slider at 384. The move
    // is made before the clock starts, so only the seek itself is timed.
    rig.Control()->PositionSlider()->setValue(50 + static_cast<int>(random() % 900));
    const auto t0 = Clock::now();
    rig.Control()->OnSeek();
    // Both parts are needed. If the new decode came with 60 deliveries made, the wait ends at the
    // 61st; a repeat of the old picture raises the delivery count but not the decode count.
    ok = WaitFor([&] { return watch.decoded.load() > before && rig.Pictures(0) > watch.delivered_then.load(); });
    if (ok) seek_ms.push_back(MsSince(t0));
    // Playing again gives the next round a running player to pause.
    rig.Control()->OnPlay();
  }
  // The watch is a local of this function, so the player must let go of it before Run returns, on
  // the failure path below too. It also keeps the callback's cost out of the four-pane figure.
  if (pane.decoder.load()) QZ_DVR_MEDIA_SetDecCallBack(pane.decoder.load(), pane.play_channel, nullptr, nullptr);
  if (!ok) {
    bench::Failed("play start / seek to first picture", "no picture");
    rig.Close();
    return 1;
  }
  const double group = bench::Median(group_ms);
  // Takes the smallest and largest value cut to whole milliseconds: 12.9 and 30.2 print as
  // "12-30". The vector must not be empty, which the check above ensures.
  auto range = [](const std::vector<double>& v) {
    return std::to_string(static_cast<int>(*std::min_element(v.begin(), v.end()))) + "-" +
           std::to_string(static_cast<int>(*std::max_element(v.begin(), v.end())));
  };
  std::printf("one hour of CIF: play start to first picture median %.1f ms (%s), seek %.1f ms (%s); "
              "one group decoded %.2f ms\n",
              bench::Median(start_ms), range(start_ms).c_str(), bench::Median(seek_ms), range(seek_ms).c_str(), group);
  std::fflush(stdout);

  // ---- four panes
  rig.Control()->StopAll();
  rig.Settle();
  std::vector<long> first(4);
  for (int p = 0; p < 4; ++p) {
    rig.Play(p, rig.RowOf(quarter[static_cast<std::size_t>(p)]));
    // The panes are started one after another, each showing a picture before the next play command
    // is given.
    ok = ok && WaitFor([&] { return rig.Control()->Pane(p).play_command == 1 && rig.Pictures(p) > 0; });
  }
  for (int p = 0; ok && p < 4; ++p) {
    PlayPane& q = rig.Control()->Pane(p);
    // The simulator lives in this process, so its sending would count as processor time of the
    // panes. Waiting for all four files leaves receiving and sending out of the figure.
    ok = WaitFor([&] { return q.received.load() >= q.file_length; });
  }
  for (int p = 0; p < 4; ++p) first[static_cast<std::size_t>(p)] = rig.Pictures(p);
  const double cpu0 = bench::ProcessCpuSeconds();
  const auto wall0 = Clock::now();
  while (ok && MsSince(wall0) < seconds * 1000.0) {
    // Pictures and controls still need the GUI thread while the time passes, so events are handled
    // here instead of sleeping through the period.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Read before StopAll, so stopping the panes is not charged to playing.
  const double cpu = bench::ProcessCpuSeconds() - cpu0;
  long shown = 0;
  for (int p = 0; p < 4; ++p) shown += rig.Pictures(p) - first[static_cast<std::size_t>(p)];
  rig.Control()->StopAll();
  rig.Settle();
  // The same four streams' pictures for ffmpeg, one after the other in one
  // file. Its own start (a run on one group) is taken off: it is most of
  // the figure at this picture size, and the panes' figure holds no start.
  auto units_file = [&](const std::string& name, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
      // Starts the clip again when it runs out: with 250 units, picture 250 is unit 0 once more.
      const auto& u = media->video[static_cast<std::size_t>(i) % media->video.size()].bytes;
      bytes.insert(bytes.end(), u.begin(), u.end());
    }
    mkstream::WriteFile(rig.Scratch() + name, bytes);
    return rig.Scratch() + name;
  };
  // Four panes at 25 pictures a second for 60 s make 6000 pictures, the amount the panes have to
  // play in that time.
  const std::string four = units_file("four.264", 4 * seconds * 25), group_file = units_file("group.264", kGroup);
  std::vector<double> whole_cpu, start_cpu;
  for (int i = 0; i < 3; ++i) {
    whole_cpu.push_back(FfmpegDecodeCpu(four));
    start_cpu.push_back(FfmpegDecodeCpu(group_file));
  }
  // A single failed run gives -1 and would spoil a median, so one failure in either set drops the
  // whole figure.
  const bool ffmpeg_ran = *std::min_element(whole_cpu.begin(), whole_cpu.end()) >= 0 &&
                          *std::min_element(start_cpu.begin(), start_cpu.end()) >= 0;
  // With medians of 2.10 s for the whole file and 0.30 s for one group, 1.80 s is left as
  // decoding.
  const double ffmpeg_cpu = ffmpeg_ran ? bench::Median(whole_cpu) - bench::Median(start_cpu) : -1;
  std::printf("four panes for %d s: %.2f s of processor time, %ld pictures shown; ffmpeg decoding the same: %.2f s "
              "(%.2f s, less %.2f s for its start)\n",
              seconds, cpu, shown, ffmpeg_cpu, bench::Median(whole_cpu), bench::Median(start_cpu));
  std::fflush(stdout);

  // ---- the 256 MB download
  const auto& big_bytes = rig.dvr().recordings().Find(big)->bytes;
  std::vector<double> raw_ms;
  // One raw copy is made before the download and one after it, so that a drift in the machine's
  // speed weighs on both sides.
  raw_ms.push_back(RawLoopbackCopyMs(big_bytes, rig.Scratch() + "raw.bin"));
  // Stands for "not ended yet"; the wait below takes a value of 0 or more as the end. The signal
  // is connected before the download starts, so even an immediate end is noticed.
  int outcome = -1;
  QObject::connect(rig.Control(), &CDlgPlayBkCtrl::downloadEnded,
                   [&](const pb::DownloadOutcome& ended) { outcome = static_cast<int>(ended.kind); });
  const auto t0 = Clock::now();
  const bool started = rig.Control()->DownloadFile("big", rig.Files()->Rows()[static_cast<std::size_t>(big_row)]);
  ok = started && WaitFor([&] { return outcome >= 0; }, std::chrono::seconds(600));
  const double download_ms = MsSince(t0);
  raw_ms.push_back(RawLoopbackCopyMs(big_bytes, rig.Scratch() + "raw.bin"));
  // The wait ends with whatever outcome is reported, so completeness is checked on its own before
  // the time is used.
  const bool complete = outcome == static_cast<int>(pb::DownloadOutcome::Kind::kComplete);
  const double raw = bench::Median(raw_ms);
  std::printf("%.0f MB download into AVI: %.0f ms (%s); raw loopback copy into a file: %.0f ms\n",
              static_cast<double>(big_bytes.size()) / (1 << 20), download_ms, complete ? "complete" : "incomplete",
              raw);
  std::fflush(stdout);
  // Also destroys the control that holds the lambda above, while the local it writes to still
  // exists.
  rig.Close();

  // Both latencies are multiples of one group decode: 300 ms against a 10 ms group is 30, within
  // the goal of 100.
  bench::Verdict("playback: play start to first picture / one group decode", bench::Median(start_ms) / group,
                 bench::Goal::kAtMost, 100);
  bench::Verdict("playback: seek to first picture / one group decode", bench::Median(seek_ms) / group,
                 bench::Goal::kAtMost, 100);
  // A difference of zero or less, or no picture shown, gives no meaningful ratio and is reported
  // as a failure instead.
  if (ffmpeg_cpu > 0 && shown > 0)
    bench::Verdict("playback: four panes CPU / ffmpeg decode CPU", cpu / ffmpeg_cpu, bench::Goal::kAtMost, 8);
  else
    bench::Failed("playback: four panes CPU / ffmpeg decode CPU", "no figure");
  if (ok && complete && raw > 0)
    bench::Verdict("playback: 256 MB download / raw loopback copy", download_ms / raw, bench::Goal::kAtMost, 6);
  else
    bench::Failed("playback: 256 MB download / raw loopback copy", "the download did not complete");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the QApplication is built, so this has to come first. A
  // value already set is kept, which lets the bench run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lets SDL's sound output work without an audio device, again only if the caller has not chosen
  // a driver.
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  // At least 5 seconds are measured: "2" gives 5, and so does text that is not a number, which
  // atoi reads as 0.
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  return Run(seconds);
}
