// Recording by weekly schedule through the main window with a clock the
// test moves (no waiting for real hours), against the simulated DVR (two
// channels) and a simulated camera: streams start in scheduled hours, also
// for a device that connects late; one new file per channel at each change
// of the hour, named from the clock; streams end in an unscheduled hour and
// at Stop, leaving no thread behind; the captions gain and lose "   R"; a
// lost stream's file ends at the loss and the next begins at its return; a
// saved configuration loaded while recording ends every file and records on
// in new ones; every file passes ffprobe.
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/alarms/notice_dlg.h"
#include "core/area_list/page_area.h"
#include "core/live_view/dlg_video_output.h"
#include "frame/main_window/main_window.h"
#include "core/schedule/schedule_recording.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "live_view/live_view_fixture.h"
#include "session_test_util.h"

namespace palomer::test {
namespace {

using devices::test::LocalTime;
using devices::test::ProbeRecording;

// The recordings below `root` once the finishes under way are done (a
// recording's stop returns before its files are finished).
std::set<std::string> AviFilesBelow(const std::string& root) {
  EXPECT_TRUE(devices::test::WaitForRecordingFinishes());
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".avi") out.insert(it->path().string());
  return out;
}

class ScheduleRecordingTest : public LiveViewTest {
 protected:
  void UseClock() {
    dlg_->Schedule().SetClock([this] { return now_.load(); });
  }
  void Mark(int key, std::initializer_list<int> bytes) {
    _ChnlInfo* c = Channel(key);
    ASSERT_NE(c, nullptr) << key;
    std::fill(std::begin(c->schedule), std::end(c->schedule), 0);
    for (int b : bytes) c->schedule[b] = 1;
    c->schedule_flag = 1;
  }
  // The two devices' sessions as their kinds' classes, whose recording
  // counters and reconnection the checks read (null while not connected).
  CDevice* Dvr() {
    DeviceSession* s = Device(kDvrId)->session;
    return s ? s->AsDvr() : nullptr;
  }
  CDeviceIpcam* Camera() {
    DeviceSession* s = Device(kCameraId)->session;
    return s ? s->AsCamera() : nullptr;
  }
  // Ticks the schedule until `done` holds.
  bool TickUntil(const std::function<bool()>& done) {
    return WaitFor([&] {
      dlg_->Schedule().Tick();
      return done();
    });
  }
  // A second of pictures went into the file the channel records into (into
  // `path`, when given), as its writer counts them: the writer's buffer
  // keeps the drive up to a second behind.
  static constexpr int kSecondOfPictures = 25;
  bool DvrRecords(int channel, const std::string& path = {}) {
    return (path.empty() || Dvr()->RecordFilePath(channel) == path) &&
           Dvr()->RecordedPictures(channel) >= kSecondOfPictures;
  }
  bool CameraRecords() { return Camera()->Stream(0).RecordedPictures() >= kSecondOfPictures; }

  // The DVR dies: its connections close and its ports refuse.
  void KillDvr() {
    dvr_config_ = dvr_->config();
    dvr_config_.port = dvr_->port();
    dvr_config_.rpc_port = dvr_->rpc_port();
    dvr_->Stop();
  }
  // The DVR is back on the same ports.
  void ReviveDvr() {
    dvr_ = std::make_unique<dvrsim::DvrSim>(dvr_config_);
    ASSERT_TRUE(dvr_->Start());
  }
  bool BothLost() { return Dvr()->IsStreamLost(0) && Dvr()->IsStreamLost(1); }
  bool BothRecordInto(const char* ending) {
    return Dvr()->RecordFilePath(0).ends_with(ending) && Dvr()->RecordFilePath(1).ends_with(ending);
  }

  std::atomic<std::time_t> now_{0};
  dvrsim::DvrSimConfig dvr_config_;
};

TEST_F(ScheduleRecordingTest, RecordsTheScheduledHoursOneFilePerHour) {
  StartDvr();
  StartCamera();
  WriteDeviceList();
  OpenMainWindow();
  // Sunday 7 January 2024, 00:10: Sunday's hours 0 and 1 are marked.
  now_ = LocalTime(2024, 1, 7, 0, 10, 5);
  UseClock();
  EXPECT_EQ(dlg_->Schedule().Start(), 0) << "no channel has a schedule yet";
  EXPECT_FALSE(dlg_->Schedule().Running());
  Mark(DvrChannelKey(0), {0, 1});
  Mark(DvrChannelKey(1), {0, 1});
  Mark(CameraChannelKey(0), {0, 1});
  Connect(kDvrId);
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  ASSERT_EQ(dlg_->Schedule().Start(), 1);
  QTimer* timer = dlg_->Schedule().Timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_EQ(dlg_->Schedule().Start(), 1);
  EXPECT_EQ(dlg_->Schedule().Timer(), timer) << "one timer";

  ASSERT_TRUE(TickUntil([&] { return Dvr()->IsScheduleRecording(0) && Dvr()->IsScheduleRecording(1); }));
  const std::string first0 = Dvr()->RecordFilePath(0), first1 = Dvr()->RecordFilePath(1);
  EXPECT_NE(first0.find("/202401/ch01/ch00000000000001-240107-001005.avi"), std::string::npos) << first0;
  EXPECT_NE(first1.find("/202401/ch02/ch00000000000002-240107-001005.avi"), std::string::npos) << first1;
  EXPECT_TRUE(Window(0)->SavedCaption().endsWith("   R")) << Window(0)->SavedCaption().toStdString();
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0) && DvrRecords(1); }));

  // The camera connects late, still within the hour.
  now_ = LocalTime(2024, 1, 7, 0, 40, 7);
  Connect(kCameraId);
  ASSERT_TRUE(TickUntil([&] { return Camera()->IsScheduleRecording(0); }));
  const std::string camera_first = Camera()->Stream(0).RecordFilePath();
  EXPECT_NE(camera_first.find("ch00000000000001-240107-004007.avi"), std::string::npos) << camera_first;
  ASSERT_TRUE(WaitFor([&] { return CameraRecords(); }));

  // 01:00: exactly one new file per channel, however often the timer runs.
  now_ = LocalTime(2024, 1, 7, 1, 0, 1);
  for (int i = 0; i < 5; ++i) dlg_->Schedule().Tick();
  const std::string second0 = Dvr()->RecordFilePath(0);
  EXPECT_NE(second0.find("ch00000000000001-240107-010001.avi"), std::string::npos) << second0;
  EXPECT_NE(Dvr()->RecordFilePath(1).find("ch00000000000002-240107-010001.avi"), std::string::npos);
  // The simulators share one address: each device's folder carries the
  // port it is reached on, so the camera's channel 1 file of 01:00:01 is
  // its own and not the DVR's.
  const std::string camera_second = Camera()->Stream(0).RecordFilePath();
  EXPECT_NE(camera_second.find("ch00000000000001-240107-010001.avi"), std::string::npos) << camera_second;
  const std::string record = dlg_->GetRecordPath().toStdString();
  EXPECT_EQ(second0.rfind(record + "IP_127.0.0.1_" + std::to_string(dvr_->port()) + "/", 0), 0u) << second0;
  EXPECT_EQ(camera_second.rfind(record + "IP_127.0.0.1_" + std::to_string(camera_->port()) + "/", 0), 0u)
      << camera_second;
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0) && DvrRecords(1) && CameraRecords(); }));
  now_ = LocalTime(2024, 1, 7, 1, 30, 0);
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  EXPECT_EQ(Dvr()->RecordFilePath(0), second0);

  // 02:00 is not marked: the schedule's streams end, the caption loses its mark.
  now_ = LocalTime(2024, 1, 7, 2, 0, 2);
  dlg_->Schedule().Tick();
  EXPECT_FALSE(Dvr()->IsScheduleRecording(0));
  EXPECT_FALSE(Dvr()->IsScheduleRecording(1));
  EXPECT_FALSE(Camera()->IsScheduleRecording(0));
  EXPECT_FALSE(Window(0)->SavedCaption().endsWith("   R"));
  EXPECT_TRUE(Dvr()->IsLive(0)) << "the shown channel goes on";
  dlg_->Schedule().Stop();
  EXPECT_FALSE(dlg_->Schedule().Running());
  EXPECT_FALSE(timer->isActive());

  const std::set<std::string> files = AviFilesBelow(dlg_->GetRecordPath().toStdString());
  EXPECT_EQ(files.size(), 6u) << "two hours of three channels";
  for (const std::string& f : files) {
    const auto probe = ProbeRecording(f);
    EXPECT_TRUE(probe.has_video) << f;
    EXPECT_GT(probe.video_packets, 0) << f;
  }
  // The stream that ran only for the schedule ended with it.
  EXPECT_FALSE(Dvr()->IsLive(1));
  EXPECT_FALSE(Dvr()->IsReconnecting(1));
}

TEST_F(ScheduleRecordingTest, TheWeekStartsOnSundayAtMidnight) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  UseClock();
  Connect(kDvrId);
  struct Case {
    std::time_t at;
    int byte;
  };
  // A first run settles the libraries' own threads; after each later Stop
  // no thread the schedule started is left.
  now_ = LocalTime(2024, 1, 7, 0, 0, 10);
  Mark(DvrChannelKey(0), {0});
  ASSERT_EQ(dlg_->Schedule().Start(), 1);
  ASSERT_TRUE(TickUntil([&] { return Dvr()->IsScheduleRecording(0); }));
  dlg_->Schedule().Stop();
  ASSERT_TRUE(WaitFor([&] { return dvr_->RunningStreams() == 0; }));
  const int threads = palomer::test::ThreadCount();
  // 6 January 2024 was a Saturday.
  const Case cases[] = {{LocalTime(2024, 1, 7, 0, 0, 30), 0}, {LocalTime(2024, 1, 6, 23, 59, 0), 167}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    now_ = c.at;
    // Every byte but the one: nothing records.
    _ChnlInfo* channel = Channel(DvrChannelKey(0));
    std::fill(std::begin(channel->schedule), std::end(channel->schedule), 1);
    channel->schedule[c.byte] = 0;
    channel->schedule_flag = 1;
    ASSERT_EQ(dlg_->Schedule().Start(), 1);
    for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
    EXPECT_FALSE(Dvr()->IsScheduleRecording(0));
    dlg_->Schedule().Stop();
    // Only the one: it records.
    Mark(DvrChannelKey(0), {c.byte});
    ASSERT_EQ(dlg_->Schedule().Start(), 1);
    ASSERT_TRUE(TickUntil([&] { return Dvr()->IsScheduleRecording(0); }));
    dlg_->Schedule().Stop();
    EXPECT_FALSE(Dvr()->IsScheduleRecording(0));
    EXPECT_TRUE(WaitFor([&] { return palomer::test::ThreadCount() <= threads; }))
        << palomer::test::ThreadCount() << " > " << threads;
    now_ = now_ + 2;  // the next file gets a name of its own
  }
}

// A scheduled channel whose stream is lost stays scheduled: its file is
// finished at the loss and the next begins when the stream returns, named
// from the schedule's clock. A return within the second the file began
// keeps that file whole and goes on under the same name with "-2"; a loss
// across the hour change gives the new hour one file, not a second one at
// the next tick.
// Channel 0 is shown, channel 1's stream runs for the schedule only.
TEST_F(ScheduleRecordingTest, ALostStreamEndsItsFileAndTheReturnGoesOnInTheHoursNext) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  now_ = LocalTime(2024, 1, 7, 0, 10, 5);
  UseClock();
  Mark(DvrChannelKey(0), {0, 1});
  Mark(DvrChannelKey(1), {0, 1});
  Connect(kDvrId);
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  ASSERT_EQ(dlg_->Schedule().Start(), 1);
  ASSERT_TRUE(TickUntil([&] { return Dvr()->IsScheduleRecording(0) && Dvr()->IsScheduleRecording(1); }));
  ASSERT_TRUE(BothRecordInto("-001005.avi"));
  const std::string first0 = Dvr()->RecordFilePath(0), first1 = Dvr()->RecordFilePath(1);
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0, first0) && DvrRecords(1, first1); }));

  // Lost and back while the clock still reads the files' first second.
  KillDvr();
  ASSERT_TRUE(WaitFor([&] { return BothLost(); }));
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  EXPECT_TRUE(Dvr()->RecordFilePath(0).empty());
  EXPECT_TRUE(Dvr()->RecordFilePath(1).empty());
  EXPECT_TRUE(Dvr()->IsScheduleRecording(0) && Dvr()->IsScheduleRecording(1)) << "the schedule waits for the stream";
  EXPECT_TRUE(Window(0)->SavedCaption().endsWith("   R"));
  std::error_code ec;
  ASSERT_TRUE(devices::test::WaitForRecordingFinishes());
  const auto size0 = std::filesystem::file_size(first0, ec), size1 = std::filesystem::file_size(first1, ec);
  ReviveDvr();
  ASSERT_TRUE(TickUntil([&] { return BothRecordInto("-001005-2.avi"); }))
      << Dvr()->RecordFilePath(0) << " " << Dvr()->RecordFilePath(1);
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  EXPECT_TRUE(BothRecordInto("-001005-2.avi")) << "one file for the rest of the hour";
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0) && DvrRecords(1); }));
  EXPECT_EQ(std::filesystem::file_size(first0, ec), size0) << "never over the first file";
  EXPECT_EQ(std::filesystem::file_size(first1, ec), size1);

  // Lost across the change to 01:00: nothing is made while the stream is
  // away, the return begins the hour's file and the ticks keep it.
  const std::set<std::string> before = AviFilesBelow(dlg_->GetRecordPath().toStdString());
  KillDvr();
  ASSERT_TRUE(WaitFor([&] { return BothLost(); }));
  now_ = LocalTime(2024, 1, 7, 1, 0, 1);
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  EXPECT_EQ(AviFilesBelow(dlg_->GetRecordPath().toStdString()), before);
  ReviveDvr();
  ASSERT_TRUE(TickUntil([&] { return BothRecordInto("-010001.avi"); }))
      << Dvr()->RecordFilePath(0) << " " << Dvr()->RecordFilePath(1);
  const std::string hour0 = Dvr()->RecordFilePath(0), hour1 = Dvr()->RecordFilePath(1);
  now_ = LocalTime(2024, 1, 7, 1, 0, 2);
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  now_ = LocalTime(2024, 1, 7, 1, 30, 0);
  for (int i = 0; i < 3; ++i) dlg_->Schedule().Tick();
  EXPECT_EQ(Dvr()->RecordFilePath(0), hour0);
  EXPECT_EQ(Dvr()->RecordFilePath(1), hour1);
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0, hour0) && DvrRecords(1, hour1); }));

  // Stop while the stream is lost: the schedule's own stream ends with its
  // reconnect worker, the shown channel goes on reconnecting.
  // (The loss is marked before its worker starts: wait for both workers.)
  KillDvr();
  ASSERT_TRUE(WaitFor([&] { return BothLost() && Dvr()->IsReconnecting(0) && Dvr()->IsReconnecting(1); }));
  dlg_->Schedule().Stop();
  EXPECT_FALSE(Dvr()->IsScheduleRecording(0));
  EXPECT_FALSE(Dvr()->IsScheduleRecording(1));
  EXPECT_FALSE(Dvr()->IsReconnecting(1));
  EXPECT_FALSE(Dvr()->IsLive(1));
  EXPECT_TRUE(Dvr()->IsReconnecting(0));

  const std::set<std::string> files = AviFilesBelow(dlg_->GetRecordPath().toStdString());
  EXPECT_EQ(files.size(), 6u) << "three files of two channels";
  for (const std::string& f : files) EXPECT_TRUE(ProbeRecording(f).has_video) << f;
}

// The next hour's file cannot be made (a file stands where the new month's
// folder goes): the channel records on into its file, and the operator is
// told once, by a notice line and a log line naming the file, however often
// the schedule tries again.
TEST_F(ScheduleRecordingTest, AnHoursFileThatCannotBeMadeIsToldOnceAndTheOldFileGoesOn) {
  StartDvr();
  WriteDeviceList();
  OpenMainWindow();
  // Wednesday 31 January 2024, 23:50, and Thursday's first hour.
  now_ = LocalTime(2024, 1, 31, 23, 50, 0);
  UseClock();
  Mark(DvrChannelKey(0), {3 * 24 + 23, 4 * 24});
  Connect(kDvrId);
  ASSERT_EQ(dlg_->Schedule().Start(), 1);
  ASSERT_TRUE(TickUntil([&] { return Dvr()->IsScheduleRecording(0); }));
  const std::string first = Dvr()->RecordFilePath(0);
  ASSERT_TRUE(WaitFor([&] { return DvrRecords(0, first); }));
  // More than a second of pictures in the file before its hour ends.
  ASSERT_TRUE(WaitFor([&] { return Dvr()->RecordedPictures(0) > kSecondOfPictures; }));
  const std::filesystem::path device = std::filesystem::path(first).parent_path().parent_path().parent_path();
  std::ofstream((device / "202402").string()) << "in the way";

  now_ = LocalTime(2024, 2, 1, 0, 0, 1);
  const std::string told = En("IDS_RECORD_CANNOT_CREATE").toStdString();
  const std::string path = (device / "202402/ch01/ch00000000000001-240201-000001.avi").string();
  ASSERT_TRUE(TickUntil([&] { return dlg_->NoticeWindow() != nullptr; }));
  const int pictures = Dvr()->RecordedPictures(0);
  for (int i = 0; i < 5; ++i) dlg_->Schedule().Tick();
  ASSERT_TRUE(WaitFor([&] { return Dvr()->RecordedPictures(0) >= pictures + kSecondOfPictures; }));
  EXPECT_EQ(Dvr()->RecordFilePath(0), first);
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  const QStringList lines = dlg_->NoticeWindow()->Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines[0].toStdString().ends_with(told + " " + path)) << lines[0].toStdString();
  int logged = 0;
  for (const std::string& line : LogLines()) logged += line.find("[" + told + "]{" + path + "}<") != std::string::npos;
  EXPECT_EQ(logged, 1);
  dlg_->Schedule().Stop();
  // The file holds the second recorded after the failure was told too.
  EXPECT_GE(ProbeRecording(first).video_packets, pictures + kSecondOfPictures);
}

// A saved configuration loaded while the schedule records: the load ends
// every session, which finishes the schedule's files, and the schedule
// (still running) records the loaded lists' channels again, each into a
// new file, at its next steps: channel 0 that the view shows, channel 1
// whose stream runs for the schedule only, and the camera's channel, which
// the view does not show (its device, connected before, is connected
// again). The view was saved before the channels were marked: the running
// schedule is the one started, not the loaded records' tables.
TEST_F(ScheduleRecordingTest, ASavedViewLoadedWhileRecordingRecordsOnInNewFiles) {
  StartDvr();
  StartCamera();
  WriteDeviceList("site");
  OpenMainWindow();
  now_ = LocalTime(2024, 1, 7, 0, 10, 5);
  UseClock();
  Connect(kDvrId);
  Connect(kCameraId);
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  CPageArea* page = dlg_->AreaPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->SaveAs("view"));
  // Written off the window's thread before it is used.
  ASSERT_NO_FATAL_FAILURE(FinishSaves());
  Mark(DvrChannelKey(0), {0});
  Mark(DvrChannelKey(1), {0});
  Mark(CameraChannelKey(0), {0});
  ASSERT_EQ(dlg_->Schedule().Start(), 1);
  // Three seconds more of every stream (key frames come every second) are
  // sent to the recordings: the files' own size lags behind their writers'
  // buffers.
  auto seconds_more = [&] {
    auto camera_frames = [&] {
      int n = 0;
      for (const auto& s : camera_->live().Sessions()) n += s.video_sent;
      return n;
    };
    const auto dvr0 = dvr_->StreamTimeSent(0) + std::chrono::seconds(3);
    const auto dvr1 = dvr_->StreamTimeSent(1) + std::chrono::seconds(3);
    const int camera = camera_frames() + 75;
    return WaitFor([&] {
      return dvr_->StreamTimeSent(0) >= dvr0 && dvr_->StreamTimeSent(1) >= dvr1 && camera_frames() >= camera;
    });
  };
  auto all_record_into = [&](const char* ending) {
    CDevice* dvr = Dvr();
    CDeviceIpcam* camera = Camera();
    return dvr && camera && dvr->RecordFilePath(0).ends_with(ending) && dvr->RecordFilePath(1).ends_with(ending) &&
           camera->Stream(0).RecordFilePath().ends_with(ending);
  };
  ASSERT_TRUE(TickUntil([&] { return all_record_into("-001005.avi"); }));
  const std::vector<std::string> before = {Dvr()->RecordFilePath(0), Dvr()->RecordFilePath(1),
                                           Camera()->Stream(0).RecordFilePath()};
  ASSERT_TRUE(seconds_more());

  now_ = LocalTime(2024, 1, 7, 0, 20, 9);
  ASSERT_TRUE(page->LoadConfiguration("view"));
  ASSERT_TRUE(WaitFor([&] { return page->ButtonsEnabled(); }));
  EXPECT_TRUE(dlg_->Schedule().Running());
  // The load's own steps (the schedule's timer runs meanwhile) or the next
  // ones record every channel again.
  ASSERT_TRUE(TickUntil([&] { return all_record_into("-002009.avi"); }))
      << (Dvr() ? Dvr()->RecordFilePath(0) + " " + Dvr()->RecordFilePath(1) : std::string("no DVR session")) << " "
      << (Camera() ? Camera()->Stream(0).RecordFilePath() : std::string("no camera session"));
  EXPECT_EQ(Window(0)->ChannelKey(), DvrChannelKey(0));
  const std::vector<std::string> after = {Dvr()->RecordFilePath(0), Dvr()->RecordFilePath(1),
                                          Camera()->Stream(0).RecordFilePath()};
  ASSERT_TRUE(seconds_more());
  // The files the load ended were finished whole.
  ASSERT_TRUE(devices::test::WaitForRecordingFinishes());
  for (const std::string& f : before) {
    EXPECT_FALSE(std::filesystem::exists(f + ".indx")) << f;
    const auto probe = ProbeRecording(f);
    EXPECT_TRUE(probe.has_video) << f;
    EXPECT_GT(probe.video_packets, 0) << f;
  }
  dlg_->Schedule().Stop();
  for (const std::string& f : after) EXPECT_TRUE(ProbeRecording(f).has_video) << f;
}

}  // namespace
}  // namespace palomer::test
