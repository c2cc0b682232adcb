// The camera session and its channel streams against the camera simulator's
// HTTP live side: live view, recordings read back by ffprobe, rights, PTZ
// presets, alarm messages, the reconnect after a dropped stream, and the end
// of a session with nothing left running.
#include "devices/camera_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "mkstream.h"
#include "session_test_util.h"
#include "support/dark_port.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

class CameraSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = palomer::test::ScratchDir(std::string("camera_session_") + info->name());
    host_ = std::make_unique<FakeSessionHost>(folder_ + "/");
    for (auto& u : mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288")))
      behaviour_.video_frames.push_back(u.bytes);
    behaviour_.audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
    behaviour_.fps = 25;
    ASSERT_FALSE(behaviour_.video_frames.empty());
  }

  void TearDown() override {
    if (!session_) return;
    JW_NET_LOGIN login = session_->GetLoginHandle();
    session_.reset();
    JW_NET_Logout(login);
  }

  CDeviceIpcam& Connect(int channels = 4, const char* user = "admin", const char* password = "admin",
                        ConnectionSettings settings = {}) {
    ipcsim::Options o;
    o.channels = channels;
    sim_ = std::make_unique<ipcsim::IpcSim>(o);
    sim_->live().SetBehaviour(behaviour_);
    for (const auto& [index, account] : accounts_) sim_->SetAccount(index, account);
    EXPECT_TRUE(sim_->Start());
    DeviceConnector connector(host_.get(), settings);
    session_.reset(connector.LoginCamera("127.0.0.1", sim_->port(), user, password));
    EXPECT_TRUE(session_);
    return *session_;
  }

  // Waits until the simulator has sent `frames` more video frames on its
  // newest stream: how long a recording runs, whatever the speed of this
  // machine (25 frames a second).
  bool WaitForFrames(int frames) const {
    auto sent = [&] {
      const auto sessions = sim_->live().Sessions();
      return sessions.empty() ? 0 : sessions.back().video_sent;
    };
    const int until = sent() + frames;
    return WaitFor([&] { return sent() >= until; }, std::chrono::milliseconds(200 * frames) + 20s);
  }

  int LiveSessions() const { return static_cast<int>(sim_->live().Sessions().size()); }
  int RunningLive() const {
    int n = 0;
    for (const auto& s : sim_->live().Sessions()) n += s.ended ? 0 : 1;
    return n;
  }

  std::string folder_;
  std::unique_ptr<FakeSessionHost> host_;
  ipcsim::LiveBehaviour behaviour_;
  std::vector<std::pair<int, ipcsim::Account>> accounts_;
  std::unique_ptr<ipcsim::IpcSim> sim_;
  std::unique_ptr<CDeviceIpcam> session_;
};

TEST_F(CameraSessionTest, OpenStreamsTheChannelAndCloseStopsIt) {
  CDeviceIpcam& s = Connect();
  EXPECT_EQ(s.GetIpAddress(), "127.0.0.1");
  EXPECT_EQ(s.GetUserName(), "admin");
  ASSERT_EQ(s.OpenChannel(nullptr, 2, 1, "ignored", "ignored"), 0);
  EXPECT_TRUE(s.IsLive(2));
  EXPECT_TRUE(s.Stream(2).IsLive());
  ASSERT_TRUE(WaitFor([&] { return RunningLive() == 1; }, 15s));
  const auto sessions = sim_->live().Sessions();
  // Channel 2, sub-stream.
  EXPECT_NE(sessions[0].request.find("/livestream/"), std::string::npos) << sessions[0].request;
  ASSERT_TRUE(WaitFor([&] { return sim_->live().Sessions()[0].video_sent > 10; }, 15s));
  s.CloseChannel(2);
  EXPECT_FALSE(s.IsLive(2));
  EXPECT_EQ(s.GetDecoder(2), nullptr);
  EXPECT_FALSE(s.Stream(2).IsStreamOpen());
  EXPECT_TRUE(WaitFor([&] { return RunningLive() == 0; }, 15s));
  // Out of range: refused without a stream.
  EXPECT_EQ(s.OpenChannel(nullptr, 4, 0, "", ""), -1);
  EXPECT_EQ(LiveSessions(), 1);
}

TEST_F(CameraSessionTest, DecodedPicturesReachTheSinkAndASnapshotWritesTheBmp) {
  CDeviceIpcam& s = Connect();
  MemorySink sink;
  ASSERT_EQ(s.OpenChannel(sink.window(), 0, 0, "", ""), 0);
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= 25; }, 20s)) << sink.pictures();
  EXPECT_EQ(sink.width(), 352);
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  ASSERT_TRUE(s.CaptureImage(0, &pixels, &width, &height, 1));
  EXPECT_EQ(width, 352u);
  EXPECT_EQ(height, 288u);
  const std::string folder = SnapshotFolder(folder_ + "/", s.GetIpAddress(), 0);
  CDeviceIpcam::CreateFolderPath(folder);
  const std::string path = folder + SnapshotFileName(LocalTimeNow());
  ASSERT_TRUE(CDeviceIpcam::WriteBmpFile(path, pixels.data(), width, height));
  EXPECT_EQ(IdentifyPicture(path), "BMP3 352 288");
  EXPECT_EQ(host_->permission_denied, 0);
  s.CloseChannel(0);
  EXPECT_FALSE(s.CaptureImage(0, &pixels, &width, &height, 1));
}

TEST_F(CameraSessionTest, ManualRecordingOfTenSecondsIsReadByFfprobe) {
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(s.StartRecord(0));
  EXPECT_TRUE(s.IsRecording(0));
  EXPECT_TRUE(s.StartRecord(0));  // already recording: one file
  const std::string path = s.Stream(0).RecordFilePath();
  ASSERT_TRUE(WaitForFrames(250));
  EXPECT_TRUE(s.StopRecord(0));
  EXPECT_FALSE(s.IsRecording(0));
  // The live stream stays for the window.
  EXPECT_TRUE(s.Stream(0).IsStreamOpen());
  s.CloseChannel(0);

  const auto files = FilesBelow(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(FitsPattern(files[0], "IP_127.0.0.1/######/ch01/ch00000000000001-######-######.avi")) << files[0];
  EXPECT_EQ(path, folder_ + "/" + files[0]);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_EQ(probe.video_codec, "h264");
  EXPECT_TRUE(probe.has_audio);
  EXPECT_EQ(probe.audio_codec, "pcm_mulaw");  // the stream's own G.711 law
  EXPECT_GT(probe.audio_packets, 100);
  EXPECT_GT(probe.duration, 7.0);
  EXPECT_LT(probe.duration, 13.0);
}

TEST_F(CameraSessionTest, RecordingWithoutLiveViewOpensTheMainStreamAndEndsIt) {
  CDeviceIpcam& s = Connect();
  ASSERT_TRUE(s.StartRecord(1));
  EXPECT_FALSE(s.IsLive(1));
  EXPECT_TRUE(s.Stream(1).IsStreamOpen());
  ASSERT_TRUE(WaitFor([&] { return RunningLive() == 1; }, 15s));
  const std::string path = s.Stream(1).RecordFilePath();
  ASSERT_TRUE(WaitForFrames(50));
  EXPECT_TRUE(s.StopRecord(1));
  EXPECT_FALSE(s.Stream(1).IsStreamOpen());
  EXPECT_TRUE(WaitFor([&] { return RunningLive() == 0; }, 15s));
  EXPECT_TRUE(ProbeRecording(path).has_video);
}

TEST_F(CameraSessionTest, ManualAndScheduleRecordingShareOneFileAndLiveViewLeavesItRunning) {
  CDeviceIpcam& s = Connect();
  ASSERT_TRUE(s.StartScheduleRecord(0, 1));
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  EXPECT_EQ(LiveSessions(), 1);  // live view shares the recording's stream
  ASSERT_TRUE(s.StartRecord(0));
  const std::string path = s.Stream(0).RecordFilePath();
  ASSERT_TRUE(WaitForFrames(50));
  EXPECT_TRUE(s.StopRecord(0));
  EXPECT_EQ(s.Stream(0).RecordFilePath(), path);
  // Leaving live view keeps the stream for the schedule recording.
  s.CloseChannel(0);
  EXPECT_TRUE(s.Stream(0).IsStreamOpen());
  EXPECT_TRUE(WaitForFrames(50));
  EXPECT_EQ(LiveSessions(), 1);
  s.StopScheduleRecord(0);
  EXPECT_TRUE(WaitFor([&] { return RunningLive() == 0; }, 15s));
  EXPECT_EQ(FilesBelow(folder_).size(), 1u);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_GT(probe.duration, 2.5);  // both parts
}

TEST_F(CameraSessionTest, MissingRightsAreRefusedWithThePermissionMessage) {
  ipcsim::Account op;
  op.name = "op";
  op.password = "pw";
  std::fill(std::begin(op.rights), std::end(op.rights), 1);
  op.rights[2] = 0;  // byte 74: PTZ
  op.rights[3] = 0;  // byte 75: snapshot and manual recording
  accounts_.push_back({1, op});
  CDeviceIpcam& s = Connect(4, "op", "pw");
  EXPECT_EQ(s.HasRight(CDeviceIpcam::kRightPtz | CDeviceIpcam::kRightSnapshotRecord), 0u);
  EXPECT_NE(s.HasRight(CDeviceIpcam::kRightSound), 0u);
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  EXPECT_FALSE(s.StartRecord(0));
  EXPECT_EQ(host_->permission_denied, 1);
  std::vector<unsigned char> pixels;
  unsigned w = 0, h = 0;
  EXPECT_FALSE(s.CaptureImage(0, &pixels, &w, &h, 1));
  EXPECT_EQ(host_->permission_denied, 2);
  const std::size_t commands = sim_->Commands().size();
  EXPECT_EQ(s.PtzControl(0, 290, 5, 1), 0);
  EXPECT_EQ(host_->permission_denied, 3);
  EXPECT_EQ(sim_->Commands().size(), commands);
  // The schedule needs no right. Its file begins at the stream's next key
  // picture (a file stopped before it is not kept).
  ASSERT_TRUE(s.StartScheduleRecord(0, 0));
  EXPECT_TRUE(s.IsScheduleRecording(0));
  ASSERT_TRUE(WaitFor([&] { return s.Stream(0).RecordedPictures() > 0; }, 30s));
  s.StopScheduleRecord(0);
  s.CloseChannel(0);
  EXPECT_TRUE(FilesBelow(folder_).size() == 1u);
}

TEST_F(CameraSessionTest, PtzPresetsEditTheTableAndOtherCommandsSendTheRecord) {
  CDeviceIpcam& s = Connect();
  EXPECT_EQ(s.PtzControl(0, 290, 5, 2), 0);
  auto table = sim_->Record(0x1000001C);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 780u);
  EXPECT_EQ((*table)[17], 2);
  EXPECT_EQ((*table)[273], 5);
  EXPECT_EQ(s.PtzControl(0, 0x1000001C, 5, 1), 0);
  table = sim_->Record(0x1000001C);
  EXPECT_EQ((*table)[17], 0);
  EXPECT_EQ(s.PtzControl(0, 290, 0, 3), 0);
  table = sim_->Record(0x1000001C);
  EXPECT_EQ((*table)[12 + 200], 1);
  EXPECT_EQ((*table)[268 + 200], 200);
  EXPECT_EQ((*table)[524 + 200], 1);
  // An unknown action sends nothing; a preset beyond the table is refused.
  const std::size_t commands = sim_->Commands().size();
  EXPECT_EQ(s.PtzControl(0, 290, 5, 9), 0);
  EXPECT_EQ(s.PtzControl(0, 290, 256, 1), -1);
  EXPECT_EQ(sim_->Commands().size(), commands);
  // Any other code goes out with {16, channel, 40, 40}; the simulator refuses codes it does not know.
  EXPECT_EQ(s.PtzControl(3, 0x7777, 0, 0), -1);
  const auto log = sim_->Commands();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().request.code, 0x7777u);
  ASSERT_EQ(log.back().request.payload.size(), 16u);
  EXPECT_EQ(log.back().request.payload[4], 3);
  EXPECT_EQ(log.back().request.payload[8], 40);
}

TEST_F(CameraSessionTest, AlarmMessagesReachTheHostOnce) {
  const std::string alarm = "17-MOTION|on";
  const std::string no_bar = "17-MOTION";
  const std::string input = "17-INPUT|on";
  behaviour_.messages = {{105, std::vector<uint8_t>(no_bar.begin(), no_bar.end())},
                         {105, std::vector<uint8_t>(alarm.begin(), alarm.end())},
                         {106, {1, 2, 3}},
                         {106, std::vector<uint8_t>(input.begin(), input.end())}};
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 1, 0, "", ""), 0);
  ASSERT_TRUE(host_->WaitForAlarms(2, 10s));
  std::this_thread::sleep_for(500ms);
  const auto alarms = host_->Alarms();
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].kind, 4);
  EXPECT_EQ(alarms[0].channel_number, 2);
  EXPECT_EQ(alarms[0].address, "127.0.0.1");
  EXPECT_EQ(alarms[1].kind, 8);
  s.CloseChannel(1);
}

TEST_F(CameraSessionTest, DroppedStreamReconnectsAndTheRecordingGoesOnInANewFile) {
  behaviour_.frame_limit = 75;  // each stream
  behaviour_.close_at_limit = true;
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(s.StartRecord(0));
  const std::string first = s.Stream(0).RecordFilePath();
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 1 && sim_->live().Sessions()[0].ended; }, 60s));
  ASSERT_TRUE(host_->WaitForStreamStates(1, 60s));
  EXPECT_TRUE(host_->StreamStates()[0].lost);
  EXPECT_EQ(host_->StreamStates()[0].session, &s);
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 2; }, 60s));
  // From the simulator's own times: the end of the first stream to the
  // request of the second, which waits out the reconnect interval.
  const auto sessions = sim_->live().Sessions();
  EXPECT_GE(sessions[1].began - sessions[0].ended_at, 2500ms);
  ASSERT_TRUE(host_->WaitForStreamStates(2, 60s));
  EXPECT_FALSE(host_->StreamStates()[1].lost);
  EXPECT_FALSE(s.HasLostStream());
  ASSERT_TRUE(WaitFor([&] { return sim_->live().Sessions()[1].video_sent >= 60; }, 60s));
  EXPECT_TRUE(s.IsLive(0));
  EXPECT_TRUE(s.IsRecording(0));
  const std::string second = s.Stream(0).RecordFilePath();
  EXPECT_NE(second, first);
  EXPECT_TRUE(s.StopRecord(0));
  s.CloseChannel(0);
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
  // Each file holds the pictures of one stream only.
  for (const std::string& path : {first, second}) {
    const RecordingProbe probe = ProbeRecording(path);
    EXPECT_TRUE(probe.has_video) << path;
    EXPECT_GT(probe.video_packets, 20) << path;
    EXPECT_LE(probe.video_packets, 75) << path;
  }
}

// A camera that trickles its stream one byte at a time behind a whole reply
// sends no whole picture: the loss is told and the stream started again, as
// for a camera that dropped it.
TEST_F(CameraSessionTest, TricklingStreamIsToldLostAndReconnects) {
  const ipcsim::LiveBehaviour whole = behaviour_;
  behaviour_.first_frame_with_reply = false;
  behaviour_.split = 1;
  behaviour_.split_delay_ms = 200;
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 1; }, 60s));
  sim_->live().SetBehaviour(whole);  // for the streams after this one
  ASSERT_TRUE(host_->WaitForStreamStates(1, 90s));
  EXPECT_TRUE(host_->StreamStates()[0].lost);
  EXPECT_EQ(host_->StreamStates()[0].session, &s);
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 2; }, 60s));
  ASSERT_TRUE(host_->WaitForStreamStates(2, 60s));
  EXPECT_FALSE(host_->StreamStates()[1].lost);
  ASSERT_TRUE(WaitFor([&] { return sim_->live().Sessions()[1].video_sent >= 25; }, 60s));
  EXPECT_TRUE(s.IsLive(0));
  EXPECT_FALSE(s.HasLostStream());
  s.CloseChannel(0);
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
}

// A camera that drops every stream as soon as it starts, then goes away: each
// restarted stream is lost while its start is still returning. The host
// hears of losses and returns in turn, beginning with a loss, and the last
// it hears once the camera is gone is a loss, as the stream itself says.
TEST_F(CameraSessionTest, AStreamLostAtEachStartEndsReportedLost) {
  behaviour_.frame_limit = 1;
  behaviour_.close_at_limit = true;
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() >= 2 && sim_->live().Sessions()[1].ended; }, 60s));
  sim_->Stop();
  IpcChannelStream& stream = s.Stream(0);
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto states = host_->StreamStates();
        return stream.IsStreamLost() && !states.empty() && states.back().lost;
      },
      30s));
  const auto states = host_->StreamStates();
  for (std::size_t i = 0; i < states.size(); ++i) EXPECT_EQ(states[i].lost, i % 2 == 0) << i;
  EXPECT_TRUE(s.HasLostStream());
  s.CloseChannel(0);
}

// Schedule recording on a clock the test holds, over a stream that drops
// every 75 frames: the file ends at each loss. A return within the second
// the file began cannot reuse its name: that file stays whole and the
// return's file takes the name with "-2". A loss across the hour change
// gives the new hour the return's file alone.
TEST_F(CameraSessionTest, ScheduleFilesAcrossLostStreamsAreNeverOverwrittenAndOnePerHour) {
  behaviour_.frame_limit = 75;  // each stream
  behaviour_.close_at_limit = true;
  CDeviceIpcam& s = Connect();
  std::atomic<std::time_t> now{LocalTime(2024, 1, 7, 0, 10, 5)};
  s.SetRecordClock([&] { return now.load(); });
  ASSERT_TRUE(s.StartScheduleRecord(0, 0));
  IpcChannelStream& stream = s.Stream(0);
  const std::string first = stream.RecordFilePath();
  EXPECT_TRUE(first.ends_with("-240107-001005.avi")) << first;
  EXPECT_TRUE(stream.RotateScheduleFile()) << "same hour";
  EXPECT_EQ(stream.RecordFilePath(), first);

  // The loss is flagged before its file is finished, which goes on off the
  // stream's thread: the size is taken once the file is finished.
  ASSERT_TRUE(WaitFor([&] { return stream.IsStreamLost() && stream.RecordFilePath().empty(); }, 60s));
  EXPECT_FALSE(stream.RotateScheduleFile()) << "nothing while the stream is lost";
  ASSERT_TRUE(WaitForRecordingFinishes());
  std::error_code ec;
  const auto size = std::filesystem::file_size(first, ec);
  ASSERT_TRUE(
      WaitFor([&] { return LiveSessions() == 2 && !stream.IsStreamLost() && !stream.RecordFilePath().empty(); }, 60s));
  const std::string second = stream.RecordFilePath();
  EXPECT_TRUE(second.ends_with("-240107-001005-2.avi")) << second;
  EXPECT_EQ(std::filesystem::file_size(first, ec), size);
  now = now + 1;
  EXPECT_TRUE(stream.RotateScheduleFile()) << "same hour";
  EXPECT_EQ(stream.RecordFilePath(), second);

  ASSERT_TRUE(WaitFor([&] { return stream.IsStreamLost(); }, 60s));
  now = now + 3600;
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 3 && !stream.RecordFilePath().empty(); }, 60s));
  const std::string third = stream.RecordFilePath();
  EXPECT_TRUE(third.ends_with("-240107-011006.avi")) << third;
  EXPECT_TRUE(stream.RotateScheduleFile());
  EXPECT_EQ(stream.RecordFilePath(), third) << "one file for the hour";
  ASSERT_TRUE(WaitFor([&] { return stream.IsStreamLost(); }, 60s));
  s.StopScheduleRecord(0);
  for (const std::string& path : {first, second, third}) EXPECT_TRUE(ProbeRecording(path).has_video) << path;
}

// The stream returns from its loss in a month whose folder cannot be made
// (a file stands in its place): the recording has no file, and the
// schedule's next step tells the host, with the channel and the file's path,
// once however often it tries; once the folder can be made the next step
// begins the file.
TEST_F(CameraSessionTest, AFileTheStreamsReturnCannotMakeIsToldOnceByTheSchedule) {
  // The first stream holds after 10 pictures until the test is ready, and
  // ends after 30.
  behaviour_.hold_after = {10};
  behaviour_.frame_limit = 30;
  behaviour_.close_at_limit = true;
  CDeviceIpcam& s = Connect();
  std::atomic<std::time_t> now{LocalTime(2024, 1, 31, 23, 59, 58)};
  s.SetScheduleClock([&] { return now.load(); });
  ASSERT_TRUE(s.StartScheduleRecord(1, 0));
  IpcChannelStream& stream = s.Stream(1);
  const std::string first = stream.RecordFilePath();
  ASSERT_FALSE(first.empty());
  const std::filesystem::path device = std::filesystem::path(first).parent_path().parent_path().parent_path();
  std::ofstream((device / "202402").string()) << "in the way";
  now = LocalTime(2024, 2, 1, 0, 0, 1);
  // The first stream has taken its behaviour: the next one stays.
  ASSERT_TRUE(WaitFor([&] { return LiveSessions() == 1; }, 30s));
  behaviour_.hold_after.clear();
  behaviour_.frame_limit = -1;
  sim_->live().SetBehaviour(behaviour_);
  sim_->live().Release();

  // Lost and back, as the host hears it after the return's try for a file.
  ASSERT_TRUE(WaitFor([&] { return host_->StreamStates().size() == 2; }, 60s));
  EXPECT_FALSE(stream.IsStreamLost());
  EXPECT_EQ(stream.RecordFilePath(), "");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(stream.RotateScheduleFile());
  const std::string path = (device / "202402/ch02/ch00000000000002-240201-000001.avi").string();
  ASSERT_EQ(host_->NextFileFailed().size(), 1u);
  EXPECT_EQ(host_->NextFileFailed()[0], std::make_pair(1, path));

  std::filesystem::remove(device / "202402");
  EXPECT_TRUE(stream.RotateScheduleFile());
  EXPECT_EQ(stream.RecordFilePath(), path);
  ASSERT_TRUE(WaitFor([&] { return stream.RecordedPictures() >= 25; }, 60s));
  s.StopScheduleRecord(1);
  EXPECT_EQ(host_->NextFileFailed().size(), 1u);
  for (const std::string& file : {first, path}) EXPECT_TRUE(ProbeRecording(file).has_video) << file;
}

TEST_F(CameraSessionTest, DeletingTheSessionStopsEverythingAndFinishesEveryFile) {
  behaviour_.frame_limit = 20;
  CDeviceIpcam& s = Connect();
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);  // drops and reconnects
  ASSERT_TRUE(s.StartRecord(1));
  ASSERT_TRUE(s.StartScheduleRecord(2, 0));
  const std::string manual = s.Stream(1).RecordFilePath();
  const std::string schedule = s.Stream(2).RecordFilePath();
  ASSERT_TRUE(WaitFor([&] { return s.Stream(0).IsReconnecting(); }, 10s));
  JW_NET_LOGIN login = s.GetLoginHandle();
  session_.reset();
  // An attempt under way is left to end by itself: it stops what it started.
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("pl-reconnect") == 0; }, 15s));
  EXPECT_TRUE(WaitFor([&] { return RunningLive() == 0; }, 15s));
  JW_NET_Logout(login);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(RunningLive(), 0);
  for (const std::string& path : {manual, schedule}) EXPECT_TRUE(ProbeRecording(path).has_video) << path;
}

// The camera's network goes dark while a channel shows and another records:
// both streams are lost, and their reconnects each wait in a connect that
// the camera never answers (up to the login's connect time-out, a minute
// here). Closing the shown channel (the tree's Disconnect, a drop on its
// window) and then ending the session (Exit) return at once, without
// waiting for those attempts, and the recording's file is finished whole.
// Once the camera's port refuses, the attempts end by themselves.
TEST_F(CameraSessionTest, ClosingAndEndingASessionWhoseCameraWentDarkReturnAtOnce) {
  ConnectionSettings slow;
  slow.camera_login_timeout_ms = 60000;
  CDeviceIpcam& s = Connect(4, "admin", "admin", slow);
  ASSERT_EQ(s.OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(s.StartRecord(1));
  const std::string recording = s.Stream(1).RecordFilePath();
  ASSERT_TRUE(WaitFor([&] { return RunningLive() == 2; }, 15s));
  ASSERT_TRUE(WaitForFrames(25));
  const std::uint16_t port = sim_->port();
  sim_->Stop();
  {
    palomer::test::DarkPort dark(port);
    ASSERT_TRUE(dark.ok());
    ASSERT_TRUE(dark.WaitForConnects(2, 60s)) << "the reconnects never tried the camera";
    ASSERT_TRUE(s.Stream(0).IsReconnecting());

    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.CloseChannel(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the close waited for the reconnect";
    EXPECT_FALSE(s.Stream(0).IsReconnecting());

    start = std::chrono::steady_clock::now();
    session_.reset();  // and its login
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the session's end waited for the reconnect";
    EXPECT_TRUE(ProbeRecording(recording).has_video) << recording;
  }
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("pl-reconnect") == 0; }, 60s));
}

TEST(IpcChannelStream, MessagesWithoutAStreamOrOnAMapStreamAreNotPassedOn) {
  FakeSessionHost host;
  IpcChannelStream stream;
  stream.SetHost(&host);
  const std::string alarm = "1-MOTION|on";
  struct Case {
    int type;
    const char* text;
    int length;
    int result;
  } cases[] = {
      {4, "1-MOTION|on", 11, -1},  // no stream open: not passed on
      {8, "1-INPUT|on", 10, -1},
      {4, "1-IO|x", 6, -1},
      // no alarm texts: nothing to pass on
      {4, "1-IO x", 6, 0},       {4, "IO|x", 4, 0},     {4, "|1-IO", 5, 0},
      {4, nullptr, 0, 0},    {16, "1-MOTION|on", 11, 0}, {8, "x", 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IpcChannelStream::StreamMsgCallBack(nullptr, c.type, c.text, c.length, 0, 0, &stream), c.result)
        << c.type << " " << (c.text ? c.text : "null");
  EXPECT_EQ(IpcChannelStream::StreamMsgCallBack(nullptr, 4, alarm.data(), static_cast<int>(alarm.size()), 0, 0, nullptr),
            -1);
  stream.SetUseOwnAddress(1);
  EXPECT_EQ(stream.ForwardAlarm(4), -1);
  EXPECT_TRUE(host.Alarms().empty());
}

TEST(CameraKindAndRights, FromTheDeviceInformationAndTheUserRecord) {
  struct Case {
    const char* subtype;
    int channels;
    std::uint32_t kind;
  } cases[] = {
      {"370671625", 1, CDeviceIpcam::kKindNvr},    {"370671620", 1, CDeviceIpcam::kKindCamera},
      {"370671620", 4, CDeviceIpcam::kKindNvr},    {"370671620", 16, CDeviceIpcam::kKindNvr},
      {"370671620", 40, CDeviceIpcam::kKindCamera}, {"12345", 8, CDeviceIpcam::kKindCamera},
  };
  for (const Case& c : cases) {
    unsigned char info[372] = {};
    std::memcpy(info + 36, c.subtype, std::strlen(c.subtype));
    EXPECT_EQ(CDeviceIpcam::KindOf(info, c.channels), c.kind) << c.subtype << " " << c.channels;
  }
  unsigned char record[151] = {};
  EXPECT_EQ(CDeviceIpcam::RightsOf(record), 0u);
  record[74] = 1;
  record[76] = 1;
  record[78] = 1;
  record[77] = 2;  // only the value 1 grants
  EXPECT_EQ(CDeviceIpcam::RightsOf(record), 0x10u | 0x40u | 0x100u);
  EXPECT_EQ(CDeviceIpcam::RightsOf(nullptr), 0u);
}

}  // namespace
}  // namespace palomer::devices::test
