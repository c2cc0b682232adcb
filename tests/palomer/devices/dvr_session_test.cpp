// The DVR session against the simulated DVR: live view, recordings by
// command and by schedule (read back by ffprobe), the reconnect after a
// dropped stream, the second open of a channel, sound, PTZ, alarms and the
// watch of the alarm connection, and the end of a session with nothing left
// running.
#include "devices/dvr_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "avi_probe.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "mkstream_source.h"
#include "session_test_util.h"
#include "support/dark_port.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<dvrsim::LiveMedia> Media() {
  static std::shared_ptr<dvrsim::LiveMedia> media =
      dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k"));
  return media;
}

class DvrSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = palomer::test::ScratchDir(std::string("dvr_session_") + info->name());
    host_ = std::make_unique<FakeSessionHost>(folder_ + "/");
    ASSERT_TRUE(Media());
  }

  dvrsim::DvrSim& StartSim(const std::function<void(dvrsim::DvrSimConfig&)>& change = {}) {
    dvrsim::DvrSimConfig c;
    c.live_source = dvrsim::MkstreamSourceFactory(Media());
    if (change) change(c);
    sim_ = std::make_unique<dvrsim::DvrSim>(c);
    EXPECT_TRUE(sim_->Start());
    return *sim_;
  }

  std::unique_ptr<CDevice> Open(QZ_DVR_NET_ALARM_CALLBACK alarms = nullptr) {
    DeviceConnector connector(host_.get());
    connector.SetAlarmCallback(alarms);
    const auto c = sim_->config();
    std::unique_ptr<CDevice> session(connector.OpenDvrDevice("127.0.0.1", sim_->port(), c.user.c_str(),
                                                             c.password.c_str(), sim_->rpc_port()));
    EXPECT_TRUE(session);
    return session;
  }

  int Open(CDevice& session, int channel, int stream_choice = 0) {
    const auto c = sim_->config();
    return session.OpenChannel(nullptr, channel, stream_choice, c.user, c.password);
  }

  // Live stream bytes the simulator has sent on its connections so far.
  std::size_t SentBytes() const {
    std::size_t n = 0;
    for (const auto& l : sim_->LiveStreams()) n += l.sent_count;
    return n;
  }

  // Waits until the simulator has sent `more` stream time on the channel:
  // how long a recording runs, whatever the speed of this machine.
  bool WaitForStreamTime(int channel, std::chrono::milliseconds more) const {
    const auto until = sim_->StreamTimeSent(channel) + more;
    return sim_->WaitUntil([&] { return sim_->StreamTimeSent(channel) >= until; }, 5 * more + 20s);
  }

  std::string folder_;
  std::unique_ptr<FakeSessionHost> host_;
  std::unique_ptr<dvrsim::DvrSim> sim_;
};

TEST_F(DvrSessionTest, OpenStreamsTheChannelAndCloseStopsIt) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->GetChannelCount(), 4);
  EXPECT_EQ(session->GetStreamTypeCode(), 0x02079602u);
  EXPECT_EQ(session->GetAddress(), "127.0.0.1");
  ASSERT_EQ(Open(*session, 2, 1), 0);
  EXPECT_TRUE(session->IsLive(2));
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 1; }, 15s));
  // The stream request names channel 2 and the sub-stream choice.
  const auto requests = sim.Requests(3);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(sim.WaitUntil([&] { return SentBytes() > 20000; }, 10s));
  EXPECT_TRUE(session->CloseChannel(2));
  EXPECT_FALSE(session->IsLive(2));
  EXPECT_EQ(session->GetDecoder(2), nullptr);
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 15s));
}

TEST_F(DvrSessionTest, DecodedPicturesReachTheSinkAndASnapshotWritesTheBmp) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  MemorySink sink;
  ASSERT_NE(sink.window(), nullptr);
  ASSERT_EQ(session->OpenChannel(sink.window(), 1, 0, "admin", "admin"), 0);
  ASSERT_TRUE(WaitFor([&] { return sink.pictures() >= 25; }, 20s)) << sink.pictures();
  EXPECT_EQ(sink.width(), 352);
  EXPECT_EQ(sink.height(), 288);

  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  ASSERT_TRUE(session->CaptureImage(1, &pixels, &width, &height, 1));
  EXPECT_EQ(width, 352u);
  EXPECT_EQ(height, 288u);
  EXPECT_EQ(pixels.size(), 352u * 288u * 3u);
  // A buffer too small for the picture is not written to.
  std::vector<unsigned char> small(1000, 0xEE);
  EXPECT_FALSE(session->CaptureImage(1, small.data(), small.size(), &width, &height, 1));
  EXPECT_EQ(width, 352u);
  EXPECT_EQ(small.back(), 0xEE);

  const std::string folder = SnapshotFolder(folder_ + "/capture/", session->GetAddress(), 1);
  EXPECT_EQ(folder, folder_ + "/capture/IP_127.0.0.1/ch_02/");
  CDevice::CreateFolderPath(folder);
  const std::string path = folder + SnapshotFileName(LocalTimeNow());
  ASSERT_TRUE(CDevice::WriteBmpFile(path, pixels.data(), width, height));
  EXPECT_EQ(std::filesystem::file_size(path), 54u + 352u * 288u * 3u);
  EXPECT_EQ(IdentifyPicture(path), "BMP3 352 288");

  // A channel that is not shown gives no picture and so no file.
  EXPECT_FALSE(session->CaptureImage(2, &pixels, &width, &height, 1));
  EXPECT_TRUE(pixels.empty());
  EXPECT_FALSE(CDevice::WriteBmpFile(folder_ + "/none.bmp", nullptr, 0, 0));
  EXPECT_FALSE(CDevice::WriteBmpFile(folder_ + "/missing/folder/x.bmp", small.data(), 10, 10));
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/none.bmp"));
  EXPECT_TRUE(session->CloseChannel(1));
  EXPECT_FALSE(session->CaptureImage(1, &pixels, &width, &height, 1));
}

TEST_F(DvrSessionTest, ClosedPreviewGateKeepsTheDecoderUnfed) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  std::uint8_t bytes[16];
  std::fill(std::begin(bytes), std::end(bytes), 1);
  bytes[0] = 0;
  session->SetPreviewRights(1, 1, bytes);
  MemorySink closed, open;
  ASSERT_EQ(session->OpenChannel(closed.window(), 0, 0, "admin", "admin"), 0);
  ASSERT_EQ(session->OpenChannel(open.window(), 1, 0, "admin", "admin"), 0);
  ASSERT_TRUE(WaitFor([&] { return open.pictures() >= 25; }, 20s));
  EXPECT_EQ(closed.pictures(), 0);
  EXPECT_EQ(sim.RunningStreams(), 2);  // the stream runs; only the decoder goes without
  // A gate with its flag byte 0 lets every channel through.
  session->SetPreviewRights(1, 0, bytes);
  EXPECT_TRUE(WaitFor([&] { return closed.pictures() >= 5; }, 20s));
  session->SetPreviewRights(1, 1, nullptr);  // ignored without bytes
  session->CloseChannel(0);
  session->CloseChannel(1);
}

TEST_F(DvrSessionTest, ChannelsOutOfRangeAreRefusedWithoutTouchingTheDevice) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  for (int channel : {-1, 4, 15, 16}) {
    EXPECT_EQ(Open(*session, channel), 0) << channel;
    EXPECT_FALSE(session->IsLive(channel));
    EXPECT_FALSE(session->CloseChannel(channel));
    EXPECT_FALSE(session->StartRecord(channel));
    EXPECT_FALSE(session->StopRecord(channel));
    EXPECT_FALSE(session->StartRecordWithoutView(channel, 0));
    EXPECT_FALSE(session->PtzControl(channel, 1, 1));
    EXPECT_FALSE(session->SelectStreamSound(channel));
    EXPECT_EQ(session->OpenChannelSound(channel, true), -1);
  }
  EXPECT_TRUE(sim.Requests(3).empty());
  EXPECT_TRUE(sim.Requests(24).empty());
}

TEST_F(DvrSessionTest, StreamRefusedByTheDeviceLeavesTheChannelClosed) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  EXPECT_NE(session->OpenChannel(nullptr, 1, 0, "admin", "wrong"), 0);
  EXPECT_FALSE(session->IsLive(1));
  EXPECT_EQ(session->GetDecoder(1), nullptr);
}

TEST_F(DvrSessionTest, ManualRecordingOfTenSecondsIsReadByFfprobe) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 1), 0);
  // Recording needs a shown channel.
  EXPECT_FALSE(session->StartRecord(0));
  ASSERT_TRUE(session->StartRecord(1));
  EXPECT_TRUE(session->IsRecording(1));
  EXPECT_TRUE(session->StartRecord(1));  // already recording: one file
  const std::string path = session->RecordFilePath(1);
  ASSERT_TRUE(WaitForStreamTime(1, 10s));
  EXPECT_TRUE(session->StopRecord(1));
  EXPECT_FALSE(session->IsRecording(1));
  EXPECT_TRUE(session->RecordFilePath(1).empty());
  ASSERT_TRUE(WaitForRecordingFinishes());

  // <record folder>IP_<address>/<YYYYMM>/ch02/ch00000000000002-YYMMDD-hhmmss.avi
  const auto files = FilesBelow(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(FitsPattern(files[0], "IP_127.0.0.1/######/ch02/ch00000000000002-######-######.avi")) << files[0];
  EXPECT_EQ(path, folder_ + "/" + files[0]);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_EQ(probe.video_codec, "h264");
  EXPECT_TRUE(probe.has_audio);
  EXPECT_GT(probe.audio_packets, 100);
  EXPECT_GT(probe.duration, 7.0);
  EXPECT_LT(probe.duration, 13.0);
}

TEST_F(DvrSessionTest, CloseChannelFinishesItsManualRecording) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(session->StartRecord(0));
  const std::string path = session->RecordFilePath(0);
  ASSERT_TRUE(WaitForStreamTime(0, 2s));
  EXPECT_TRUE(session->CloseChannel(0));
  EXPECT_FALSE(session->IsRecording(0));
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_GT(probe.video_packets, 10);
}

TEST_F(DvrSessionTest, ScheduleRecordingWithoutViewKeepsItsStreamWhenLiveViewComesAndGoes) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->StartRecordWithoutView(3, 0));
  EXPECT_TRUE(session->IsScheduleRecording(3));
  EXPECT_FALSE(session->IsLive(3));
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 1; }, 15s));
  // Live view shares the running stream...
  ASSERT_EQ(Open(*session, 3), 0);
  EXPECT_EQ(sim.Requests(3).size(), 1u);
  ASSERT_TRUE(WaitForStreamTime(3, 2s));
  // ...and leaving it keeps the stream for the recording.
  EXPECT_TRUE(session->CloseChannel(3));
  EXPECT_TRUE(session->IsScheduleRecording(3));
  EXPECT_EQ(sim.RunningStreams(), 1);
  const std::string path = session->RecordFilePath(3);
  ASSERT_TRUE(WaitForStreamTime(3, 2s));
  session->StopRecordWithoutView(3);
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 15s));
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_TRUE(probe.has_audio);
  EXPECT_GT(probe.duration, 2.0);
}

TEST_F(DvrSessionTest, StreamInPiecesOfAnySizeStillRecordsWholeFrames) {
  auto& sim = StartSim();
  // The header arrives as 100 bytes, then 1000 bytes; the rest in random pieces.
  dvrsim::StreamScript pieces;
  pieces.split_at = {100, 1100};
  pieces.max_piece = 700;
  pieces.seed = 7;
  sim.ScriptStream(pieces);
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->StartRecordWithoutView(0, 0));
  const std::string path = session->RecordFilePath(0);
  ASSERT_TRUE(WaitForStreamTime(0, 4s));
  session->StopRecordWithoutView(0);
  const RecordingProbe probe = ProbeRecording(path);
  EXPECT_TRUE(probe.has_video);
  EXPECT_TRUE(probe.has_audio);
  EXPECT_GT(probe.video_packets, 40);
  EXPECT_EQ(palomer::recording_files::test::DecodeErrors(path), "");
}

TEST_F(DvrSessionTest, ManualAndScheduleRecordingShareOneFile) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(session->StartRecord(0));
  const std::string path = session->RecordFilePath(0);
  ASSERT_TRUE(session->StartRecordWithoutView(0, 0));
  // Two seconds of stream each (the file starts at a key frame, one a second).
  ASSERT_TRUE(WaitForStreamTime(0, 2s));
  EXPECT_TRUE(session->StopRecord(0));
  // The schedule still records into the same file.
  EXPECT_EQ(session->RecordFilePath(0), path);
  ASSERT_TRUE(WaitForStreamTime(0, 2s));
  session->StopRecordWithoutView(0);
  EXPECT_TRUE(session->RecordFilePath(0).empty());
  ASSERT_TRUE(WaitForRecordingFinishes());
  EXPECT_EQ(FilesBelow(folder_).size(), 1u);
  // More than the first part alone holds.
  EXPECT_GT(ProbeRecording(path).video_packets, 50);
}

TEST_F(DvrSessionTest, ScheduleRecordingStartsANewFileEveryHourInTheNewMonthsFolder) {
  StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  // 31 January 2024, 23:30:00 local time; the clock is moved by the test.
  std::atomic<std::time_t> now{LocalTime(2024, 1, 31, 23, 30)};
  session->SetRecordClock([&] { return now.load(); });
  ASSERT_TRUE(session->StartRecordWithoutView(1, 0));
  const std::string first = session->RecordFilePath(1);
  ASSERT_TRUE(WaitForStreamTime(1, 2s));
  now += 3599;  // not yet an hour
  ASSERT_TRUE(WaitForStreamTime(1, 1s));
  EXPECT_EQ(session->RecordFilePath(1), first);
  now += 1;
  ASSERT_TRUE(WaitFor([&] { return session->RecordFilePath(1) != first; }, 15s));
  ASSERT_TRUE(WaitForStreamTime(1, 2s));
  const std::string second = session->RecordFilePath(1);
  session->StopRecordWithoutView(1);

  EXPECT_NE(first.find("/202401/ch02/ch00000000000002-240131-233000.avi"), std::string::npos) << first;
  EXPECT_NE(second.find("/202402/ch02/ch00000000000002-240201-003000.avi"), std::string::npos) << second;
  for (const std::string& path : {first, second}) {
    const RecordingProbe probe = ProbeRecording(path);
    EXPECT_TRUE(probe.has_video) << path;
    EXPECT_GT(probe.video_packets, 10) << path;
  }
}

// The next hour's file cannot be made (a file stands where its month's
// folder goes): the recording goes on in its file, the host hears of it
// once however often the session tries, and once the folder can be made the
// next step begins the new file; a later failure is told again. Whether the
// schedule starts each hour's file or the session does by itself.
TEST_F(DvrSessionTest, ANextFileThatCannotBeMadeIsToldOnceAndTheRecordingGoesOn) {
  StartSim();
  for (const bool by_schedule : {true, false}) {
    SCOPED_TRACE(by_schedule ? "the schedule rotates" : "the session rotates");
    host_ = std::make_unique<FakeSessionHost>(folder_ + (by_schedule ? "/schedule/" : "/session/"));
    std::atomic<std::time_t> now{LocalTime(2024, 1, 31, 23, 30)};
    auto session = Open();
    ASSERT_TRUE(session);
    if (by_schedule)
      session->SetScheduleClock([&] { return now.load(); });
    else
      session->SetRecordClock([&] { return now.load(); });
    // A step of the schedule: true when the file is one of the clock's hour.
    // The session rotates by itself on its stream's data.
    auto step = [&] { return by_schedule && session->RotateScheduleFile(1); };
    ASSERT_TRUE(session->StartRecordWithoutView(1, 0));
    const std::string first = session->RecordFilePath(1);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(WaitForStreamTime(1, 2s));
    const std::filesystem::path device = std::filesystem::path(first).parent_path().parent_path().parent_path();
    for (const char* month : {"202402", "202403"}) std::ofstream((device / month).string()) << "in the way";

    now = LocalTime(2024, 2, 1, 0, 30);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(step());
    ASSERT_TRUE(WaitFor([&] { return !host_->NextFileFailed().empty(); }, 15s));
    const int pictures = session->RecordedPictures(1);
    ASSERT_TRUE(WaitForStreamTime(1, 2s));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(step());
    EXPECT_EQ(session->RecordFilePath(1), first);
    EXPECT_GT(session->RecordedPictures(1), pictures);
    ASSERT_EQ(host_->NextFileFailed().size(), 1u);
    EXPECT_EQ(host_->NextFileFailed()[0].first, 1);
    EXPECT_EQ(host_->NextFileFailed()[0].second,
              (device / "202402/ch02/ch00000000000002-240201-003000.avi").string());

    std::filesystem::remove(device / "202402");
    ASSERT_TRUE(WaitFor(
        [&] {
          step();
          return session->RecordFilePath(1) != first;
        },
        15s));
    const std::string second = session->RecordFilePath(1);
    EXPECT_NE(second.find("/202402/ch02/ch00000000000002-240201-003000.avi"), std::string::npos) << second;

    now = LocalTime(2024, 3, 1, 0, 30);
    ASSERT_TRUE(WaitFor([&] { return !step() && host_->NextFileFailed().size() == 2; }, 15s));
    ASSERT_TRUE(WaitForStreamTime(1, 2s));
    EXPECT_EQ(session->RecordFilePath(1), second);
    session->StopRecordWithoutView(1);
    for (const std::string& path : {first, second}) EXPECT_GT(ProbeRecording(path).video_packets, 10) << path;
  }
}

// The pictures a channel's first stream gives, held at one stream time
// until the test lets them go on; the stream ends (the connection closes)
// before a later one. Later streams of the channel end at once.
class HeldStream {
 public:
  HeldStream(std::chrono::microseconds hold_at, std::chrono::microseconds end_at)
      : hold_at_(hold_at), end_at_(end_at) {}

  dvrsim::LiveSourceFactory Factory(std::shared_ptr<HeldStream> self) {
    auto inner = dvrsim::MkstreamSourceFactory(Media());
    return [self, inner](int channel, std::uint32_t choice) -> std::unique_ptr<dvrsim::LiveSource> {
      const bool first = !self->given_.exchange(true);
      return std::make_unique<Source>(self, inner(channel, choice), first);
    };
  }
  // Waits until the stream is held (every picture before it given).
  bool WaitUntilHeld(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }
  // Whether each picture given was a key picture, in order.
  std::vector<bool> Pictures() const {
    std::lock_guard<std::mutex> lock(lock_);
    return pictures_;
  }

 private:
  class Source final : public dvrsim::LiveSource {
   public:
    Source(std::shared_ptr<HeldStream> owner, std::unique_ptr<dvrsim::LiveSource> inner, bool first)
        : owner_(std::move(owner)), inner_(std::move(inner)), first_(first) {}
    std::vector<std::uint8_t> Header() override { return inner_->Header(); }
    bool Next(dvrsim::LiveUnit* unit) override {
      if (!first_ || !inner_->Next(unit) || unit->due >= owner_->end_at_) return false;
      HeldStream& o = *owner_;
      std::unique_lock<std::mutex> lock(o.lock_);
      if (unit->due >= o.hold_at_ && !o.released_) {
        o.held_ = true;
        o.changed_.notify_all();
        o.changed_.wait(lock, [&] { return o.released_; });
      }
      // Video chunks are tagged "<n><0|1>dc", "0" for a key picture.
      const auto& b = unit->bytes;
      if (b.size() > 4 && b[2] == 'd' && b[3] == 'c') o.pictures_.push_back(b[1] == '0');
      return true;
    }

   private:
    std::shared_ptr<HeldStream> owner_;
    std::unique_ptr<dvrsim::LiveSource> inner_;
    bool first_;
  };

  const std::chrono::microseconds hold_at_, end_at_;
  std::atomic<bool> given_{false};
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  std::vector<bool> pictures_;
};

struct HourSplitCase {
  const char* name;
  std::chrono::milliseconds end_at;  // the stream ends before this stream time
  bool next_file_begins;             // a key picture comes after the split
};

// The stream runs a key picture each second; the split comes at 1.5 s.
const HourSplitCase kHourSplitCases[] = {
    {"a key picture follows the split", 3500ms, true},
    {"the stream is lost before the next key picture", 1900ms, false},
};

// The schedule starts the next hour's file between two key pictures: the
// file that ends takes the pictures up to the next key picture, which
// begins the new file behind the stream header, so that the two files
// together hold every picture that came. A stream lost before that key
// picture ends the recording's file with all of them, and the next file,
// which has none, is not left.
TEST_F(DvrSessionTest, TheHourlySplitLosesNoPictureAndTheNewFileBeginsWithAKeyPicture) {
  for (const HourSplitCase& c : kHourSplitCases) {
    SCOPED_TRACE(c.name);
    auto stream = std::make_shared<HeldStream>(1500ms, c.end_at);
    struct ReleaseAtEnd {
      std::shared_ptr<HeldStream> stream;
      ~ReleaseAtEnd() { stream->Release(); }
    } release_at_end{stream};
    StartSim([&](dvrsim::DvrSimConfig& config) { config.live_source = stream->Factory(stream); });
    host_ = std::make_unique<FakeSessionHost>(folder_ + "/" + (c.next_file_begins ? "key/" : "lost/"));
    auto session = Open();
    ASSERT_TRUE(session);
    std::atomic<std::time_t> now{LocalTime(2024, 5, 6, 7, 30)};
    session->SetScheduleClock([&] { return now.load(); });
    ASSERT_TRUE(session->StartRecordWithoutView(1, 0));
    const std::string first = session->RecordFilePath(1);
    ASSERT_TRUE(stream->WaitUntilHeld(60s));
    // Every picture given so far is in the file before the split.
    const int before = static_cast<int>(stream->Pictures().size());
    ASSERT_TRUE(WaitFor([&] { return session->RecordedPictures(1) == before; }, 60s));

    now = LocalTime(2024, 5, 6, 8, 30);
    ASSERT_TRUE(session->RotateScheduleFile(1));
    const std::string second = session->RecordFilePath(1);
    ASSERT_NE(second, first);
    stream->Release();
    // The stream's end (its connection closes) comes behind all its bytes.
    ASSERT_TRUE(host_->WaitForStreamStates(1, 60s));
    EXPECT_TRUE(host_->StreamStates()[0].lost);
    session->StopRecordWithoutView(1);
    session.reset();

    const std::vector<bool> pictures = stream->Pictures();
    ASSERT_GT(pictures.size(), static_cast<size_t>(before));
    EXPECT_TRUE(pictures[0]);
    // The first key picture after the split begins the new file.
    size_t next_key = static_cast<size_t>(before);
    while (next_key < pictures.size() && !pictures[next_key]) ++next_key;
    ASSERT_EQ(next_key < pictures.size(), c.next_file_begins);

    // Every picture of both files decodes; each file plays from its first.
    const PictureCheck one = CheckPictures(first);
    EXPECT_EQ(one.packets, static_cast<int>(next_key));
    EXPECT_EQ(one.decoded, one.packets);
    EXPECT_TRUE(one.first_key);
    EXPECT_EQ(one.errors, "");
    if (!c.next_file_begins) {
      EXPECT_FALSE(std::filesystem::exists(second));
      continue;
    }
    const PictureCheck two = CheckPictures(second);
    EXPECT_EQ(one.packets + two.packets, static_cast<int>(pictures.size()));
    EXPECT_EQ(two.decoded, two.packets);
    EXPECT_TRUE(two.first_key);
    EXPECT_EQ(two.errors, "");
    // The new file has the stream's format from its stream header.
    const RecordingProbe probe = ProbeRecording(second);
    EXPECT_EQ(probe.video_codec, "h264");
    EXPECT_TRUE(probe.has_audio);
  }
}

TEST_F(DvrSessionTest, DroppedStreamReconnectsAndTheRecordingGoesOnInANewFile) {
  auto& sim = StartSim();
  dvrsim::StreamScript drop;
  drop.end_after = 150000;
  drop.end = dvrsim::StreamEnd::kClose;
  sim.ScriptStream(drop);
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(session->StartRecord(0));
  const std::string first = session->RecordFilePath(0);
  ASSERT_TRUE(sim.WaitUntil([&] { return !sim.LiveStreams().empty() && sim.LiveStreams()[0].ended; }, 30s));
  // The loss is told at once and the file of the recording is finished there.
  ASSERT_TRUE(host_->WaitForStreamStates(1, 15s));
  EXPECT_TRUE(host_->StreamStates()[0].lost);
  EXPECT_EQ(host_->StreamStates()[0].channel, 0);
  EXPECT_EQ(host_->StreamStates()[0].session, session.get());
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(3).size() == 2 && sim.LiveStreams().size() == 2; }, 15s));
  // From the simulator's own times: the end of the first stream to the
  // request of the second.
  const auto streams = sim.LiveStreams();
  const auto back = streams[1].began - streams[0].ended_at;
  // 3 s wait, plus 1 s when the stop of the lost stream fails; a generous margin.
  EXPECT_LT(back, 8s);
  EXPECT_GE(back, 2500ms);
  ASSERT_TRUE(host_->WaitForStreamStates(2, 15s));
  EXPECT_FALSE(host_->StreamStates()[1].lost);
  EXPECT_FALSE(session->HasLostStream());
  EXPECT_TRUE(session->IsLive(0));
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.LiveStreams().size() == 2 && sim.LiveStreams()[1].sent_count > 100000; },
                            15s));
  EXPECT_TRUE(session->IsRecording(0));
  const std::string second = session->RecordFilePath(0);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second.empty());
  EXPECT_TRUE(session->CloseChannel(0));
  for (const std::string& path : {first, second}) {
    const RecordingProbe probe = ProbeRecording(path);
    EXPECT_TRUE(probe.has_video) << path;
    EXPECT_TRUE(probe.has_audio) << path;
  }
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
}

// A device that trickles its stream one byte a second sends no whole
// picture: the loss is told and the stream started again, as for a device
// that dropped it.
TEST_F(DvrSessionTest, TricklingStreamIsToldLostAndReconnects) {
  auto& sim = StartSim();
  dvrsim::StreamScript trickle;
  trickle.bytes_per_second = 1;
  sim.ScriptStream(trickle);
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(host_->WaitForStreamStates(1, 60s));
  EXPECT_TRUE(host_->StreamStates()[0].lost);
  EXPECT_EQ(host_->StreamStates()[0].channel, 0);
  EXPECT_EQ(host_->StreamStates()[0].session, session.get());
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(3).size() == 2 && sim.LiveStreams().size() == 2; }, 60s));
  ASSERT_TRUE(host_->WaitForStreamStates(2, 60s));
  EXPECT_FALSE(host_->StreamStates()[1].lost);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.LiveStreams().size() == 2 && sim.LiveStreams()[1].sent_count > 100000; },
                            60s));
  EXPECT_TRUE(session->IsLive(0));
  EXPECT_FALSE(session->HasLostStream());
  EXPECT_TRUE(session->CloseChannel(0));
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
}

TEST_F(DvrSessionTest, CloseDuringTheReconnectWaitEndsItAtOnce) {
  auto& sim = StartSim();
  dvrsim::StreamScript drop;
  drop.end_after = 20000;
  drop.end = dvrsim::StreamEnd::kClose;
  sim.ScriptStream(drop);
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 1), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return !sim.LiveStreams().empty() && sim.LiveStreams()[0].ended; }, 15s));
  ASSERT_TRUE(WaitFor([&] { return session->IsReconnecting(1); }, 15s));
  EXPECT_TRUE(session->CloseChannel(1));
  EXPECT_EQ(ThreadsNamed("pl-reconnect"), 0);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(sim.Requests(3).size(), 1u);  // no stream was started again
}

TEST_F(DvrSessionTest, SecondOpenOfAChannelReplacesItsDecoderAndStream) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0, 0), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 1; }, 15s));
  ASSERT_EQ(Open(*session, 0, 1), 0);
  // The request is logged before its stream begins: wait for both streams.
  ASSERT_TRUE(sim.WaitUntil(
      [&] { return sim.Requests(3).size() == 2 && sim.LiveStreams().size() == 2 && sim.RunningStreams() == 1; },
      10s));
  EXPECT_TRUE(sim.LiveStreams()[0].ended);
  EXPECT_FALSE(sim.LiveStreams()[1].ended);
  EXPECT_TRUE(session->IsLive(0));
  EXPECT_TRUE(session->CloseChannel(0));
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 15s));
}

TEST_F(DvrSessionTest, PtzStreamSoundAndPictureCommands) {
  auto& sim = StartSim();
  auto session = Open();
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 1), 0);
  ASSERT_EQ(Open(*session, 2), 0);
  EXPECT_TRUE(session->PtzControl(1, 21, 5));
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(24).size() == 1; }, 15s));
  // Stream sound moves: the second channel's switch closes the first one's.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 2; }, 15s));
  EXPECT_TRUE(session->SelectStreamSound(1));
  EXPECT_TRUE(session->SelectStreamSound(2));
  EXPECT_EQ(sim.Requests(26).size(), 3u);
  EXPECT_EQ(session->OpenChannelSound(1, true), 0);
  EXPECT_EQ(session->OpenChannelSound(3, true), -1);  // no decoder: not shown
  session->MuteAllExcept(2);
  EXPECT_TRUE(session->CloseChannel(1));
  EXPECT_TRUE(session->CloseChannel(2));
}

std::atomic<int> g_alarms{0};
std::atomic<void*> g_alarm_user{nullptr};
void CountAlarm(const char*, int, const char*, int length, void* user) {
  if (length == 88) ++g_alarms;
  g_alarm_user = user;
}

TEST_F(DvrSessionTest, AlarmReportsReachTheCallbackWithTheSession) {
  auto& sim = StartSim();
  g_alarms = 0;
  auto session = Open(&CountAlarm);
  ASSERT_TRUE(session);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 15s));
  sim.alarms().Push(dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(0x2, 0), false));
  ASSERT_TRUE(WaitFor([] { return g_alarms == 1; }, 15s));
  EXPECT_EQ(g_alarm_user.load(), static_cast<palomer::DeviceSession*>(session.get()));
  EXPECT_EQ(session->UnsubscribeAlarms(), 0);
  EXPECT_TRUE(WaitFor([&] { return sim.alarms().Subscribers() == 0; }, 15s));
}

// The DVR goes away (its connections close, its ports refuse) and comes
// back on the same ports: the stream returns by itself, and the alarm
// subscription, which ended with the device's alarm connection, is made
// again on the device that came back.
TEST_F(DvrSessionTest, AlarmsArriveAgainFromADeviceThatCameBack) {
  StartSim();
  g_alarms = 0;
  auto session = Open(&CountAlarm);
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(sim_->alarms().WaitForSubscribers(1, 15s));
  const auto alarm = dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(0x1, 0), false);
  sim_->alarms().Push(alarm);
  ASSERT_TRUE(WaitFor([] { return g_alarms == 1; }, 15s));

  dvrsim::DvrSimConfig config = sim_->config();
  config.port = sim_->port();
  config.rpc_port = sim_->rpc_port();
  sim_->Stop();
  ASSERT_TRUE(WaitFor([&] { return session->IsStreamLost(0); }, 15s));
  sim_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(sim_->Start());
  ASSERT_TRUE(WaitFor([&] { return !session->IsStreamLost(0); }, 30s));
  ASSERT_TRUE(sim_->alarms().WaitForSubscribers(1, 15s));
  sim_->alarms().Push(alarm);
  ASSERT_TRUE(WaitFor([] { return g_alarms == 2; }, 15s));
  EXPECT_EQ(g_alarm_user.load(), static_cast<palomer::DeviceSession*>(session.get()));
  EXPECT_TRUE(session->CloseChannel(0));
  // Whichever made the subscription on the returned device first (the
  // alarm watch or the returning stream), it was kept: made once, never
  // stopped, so nothing the device sent meanwhile was lost.
  EXPECT_EQ(sim_->alarms().Starts(), 1);
  EXPECT_EQ(sim_->alarms().Stops(), 0);
  EXPECT_EQ(sim_->alarms().Subscribers(), 1);
}

// A DVR connected for its alarms alone (no stream): the alarm watch finds
// the device gone once its alarm connection ends, says so once (channel -1)
// while it stays away, subscribes again when it is back on its ports, and
// says that too. Ending the subscription ends the watch.
TEST_F(DvrSessionTest, AlarmWatchOfADeviceWithoutStreamsReportsItsLossAndSubscribesAgain) {
  StartSim();
  g_alarms = 0;
  auto session = Open(&CountAlarm);
  ASSERT_TRUE(session);
  ASSERT_TRUE(sim_->alarms().WaitForSubscribers(1, 15s));
  // The watch's thread names itself once it runs.
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 1; }, 15s));
  const auto alarm = dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(0x1, 0), false);

  dvrsim::DvrSimConfig config = sim_->config();
  config.port = sim_->port();
  config.rpc_port = sim_->rpc_port();
  sim_->Stop();
  ASSERT_TRUE(host_->WaitForStreamStates(1, 15s));
  EXPECT_EQ(host_->StreamStates()[0].session, session.get());
  EXPECT_EQ(host_->StreamStates()[0].channel, -1);
  EXPECT_TRUE(host_->StreamStates()[0].lost);
  EXPECT_TRUE(session->HasLostStream());
  EXPECT_TRUE(session->AreAlarmsLost());
  // Further looks while it stays away say nothing new.
  std::this_thread::sleep_for(palomer::devices::ReconnectWorker::kRetryInterval + 1s);
  EXPECT_EQ(host_->StreamStates().size(), 1u);

  sim_ = std::make_unique<dvrsim::DvrSim>(config);
  ASSERT_TRUE(sim_->Start());
  ASSERT_TRUE(sim_->alarms().WaitForSubscribers(1, 15s));
  ASSERT_TRUE(host_->WaitForStreamStates(2, 15s));
  EXPECT_EQ(host_->StreamStates()[1].channel, -1);
  EXPECT_FALSE(host_->StreamStates()[1].lost);
  EXPECT_FALSE(session->HasLostStream());
  sim_->alarms().Push(alarm);
  ASSERT_TRUE(WaitFor([] { return g_alarms == 1; }, 15s));
  EXPECT_EQ(g_alarm_user.load(), static_cast<palomer::DeviceSession*>(session.get()));
  // No stream was ever asked for.
  EXPECT_TRUE(sim_->Requests(3).empty());

  EXPECT_EQ(session->UnsubscribeAlarms(), 0);
  EXPECT_EQ(ThreadsNamed(CDevice::kAlarmWatchThreadName), 0);
  EXPECT_TRUE(WaitFor([&] { return sim_->alarms().Subscribers() == 0; }, 15s));
}

TEST_F(DvrSessionTest, DeletingTheSessionStopsEverythingAndFinishesEveryFile) {
  auto& sim = StartSim();
  dvrsim::StreamScript drop;
  drop.end_after = 20000;
  drop.end = dvrsim::StreamEnd::kClose;
  sim.ScriptStream(drop);
  {
    // A first session settles the libraries' own threads.
    auto warm = Open();
    ASSERT_EQ(Open(*warm, 0), 0);
    warm->CloseChannel(0);
  }
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 15s));
  std::this_thread::sleep_for(500ms);
  const int threads = ThreadCount();

  auto session = Open(&CountAlarm);
  ASSERT_TRUE(session);
  sim.ScriptStream(drop);
  ASSERT_EQ(Open(*session, 0), 0);  // this stream drops: its worker reconnects
  ASSERT_EQ(Open(*session, 1), 0);
  ASSERT_TRUE(session->StartRecord(1));
  ASSERT_TRUE(session->StartRecordWithoutView(2, 0));
  const std::string manual = session->RecordFilePath(1);
  const std::string schedule = session->RecordFilePath(2);
  ASSERT_TRUE(WaitFor([&] { return session->IsReconnecting(0); }, 15s));
  std::this_thread::sleep_for(1s);
  session.reset();

  // An attempt under way is left to end by itself: the close ends its start.
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("pl-reconnect") == 0; }, 15s));
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 15s));
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threads; }, 10s)) << ThreadCount() << " > " << threads;
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(sim.RunningStreams(), 0);  // no worker came back
  for (const std::string& path : {manual, schedule}) {
    const RecordingProbe probe = ProbeRecording(path);
    EXPECT_TRUE(probe.has_video) << path;
    EXPECT_TRUE(probe.has_audio) << path;
  }
}

// The DVR's network goes dark while a channel shows, another records by
// command and a third by schedule: the device's connections end, and each
// new one waits in a connect the device never answers (a minute here): the
// three channels' reconnects and the alarm watch's look. Closing the shown
// channel (the tree's Disconnect, a drop on its window, closing the window)
// and then ending the session as the program does at Exit return at once,
// without waiting for those attempts, and both recordings' files are whole.
// The attempts left under way end by themselves.
TEST_F(DvrSessionTest, ClosingAndEndingASessionWhoseDvrWentDarkReturnAtOnce) {
  palomer::test::ScopedConnectTimeout slow("60000");
  StartSim();
  auto session = Open(&CountAlarm);
  ASSERT_TRUE(session);
  ASSERT_TRUE(sim_->alarms().WaitForSubscribers(1, 15s));
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_EQ(Open(*session, 1), 0);
  ASSERT_TRUE(session->StartRecord(1));
  ASSERT_TRUE(session->StartRecordWithoutView(2, 0));
  const std::string manual = session->RecordFilePath(1);
  const std::string schedule = session->RecordFilePath(2);
  ASSERT_TRUE(WaitForStreamTime(2, 2s));
  const std::uint16_t port = sim_->port();
  sim_->Stop();
  {
    palomer::test::DarkPort dark(port);
    ASSERT_TRUE(dark.ok());
    ASSERT_TRUE(dark.WaitForConnects(4, 60s)) << "the reconnects and the alarm watch never tried the device";
    ASSERT_TRUE(session->IsReconnecting(0));

    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(session->CloseChannel(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the close waited for the reconnect";
    EXPECT_FALSE(session->IsReconnecting(0));

    start = std::chrono::steady_clock::now();
    DeviceConnector connector(host_.get());
    connector.EndSession(session.release());
    connector.WaitForEndedSessions();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the session's end waited on the device";
    for (const std::string& path : {manual, schedule}) EXPECT_TRUE(ProbeRecording(path).has_video) << path;
    // Nothing goes on waiting on the device.
    EXPECT_TRUE(WaitFor([&] { return dark.ConnectsUnderWay() == 0; }, 60s));
  }
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("pl-reconnect") == 0; }, 60s));
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed(CDevice::kAlarmWatchThreadName) == 0; }, 60s));
}

TEST_F(DvrSessionTest, AddressGoesIntoTheRecordFolderAsOnePathComponent) {
  StartSim();
  DeviceConnector connector(host_.get());
  const auto c = sim_->config();
  // A host name is opened as given; the folder takes it as one component.
  std::unique_ptr<CDevice> session(
      connector.OpenDvrDevice("localhost", sim_->port(), c.user.c_str(), c.password.c_str(), sim_->rpc_port()));
  ASSERT_TRUE(session);
  ASSERT_EQ(Open(*session, 0), 0);
  ASSERT_TRUE(session->StartRecord(0));
  EXPECT_EQ(session->RecordFilePath(0).rfind(folder_ + "/IP_localhost/", 0), 0u) << session->RecordFilePath(0);
  session->CloseChannel(0);
}

// Two devices behind 127.0.0.1 record channel 1 in the same second: with
// folders that carry the port each keeps its plain name; in one shared
// folder, where a file of that name is already there, neither replaces
// anything: they take "-2" and "-3" and the file there stays as it was.
TEST_F(DvrSessionTest, TwoDevicesBehindOneAddressKeepBothRecordingsOfTheSameSecond) {
  struct Case {
    const char* name;
    bool folders_with_port;
    std::vector<std::string> endings;  // of the two recordings
  };
  const Case cases[] = {
      {"folders carry the port", true, {"-240131-233000.avi", "-240131-233000.avi"}},
      {"one folder, a file there", false, {"-240131-233000-2.avi", "-240131-233000-3.avi"}},
  };
  const std::time_t at = LocalTime(2024, 1, 31, 23, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = palomer::test::ScratchDir(std::string("dvr_session_two_") + c.name);
    host_ = std::make_unique<FakeSessionHost>(root + "/");
    std::vector<std::unique_ptr<dvrsim::DvrSim>> sims;
    std::vector<std::unique_ptr<CDevice>> sessions;
    std::map<const palomer::DeviceSession*, int> ports;
    for (int i = 0; i < 2; ++i) {
      StartSim();
      auto session = Open();
      ASSERT_TRUE(session);
      ports[session.get()] = sim_->port();
      session->SetRecordClock([at] { return at; });
      ASSERT_EQ(Open(*session, 0), 0);
      sims.push_back(std::move(sim_));
      sessions.push_back(std::move(session));
    }
    if (c.folders_with_port) {
      host_->folder_address = [&](const palomer::DeviceSession* s, const std::string& address) {
        return address + "_" + std::to_string(ports.at(s));
      };
    }
    const std::string plain = root + "/IP_127.0.0.1/202401/ch01/ch00000000000001-240131-233000.avi";
    if (!c.folders_with_port) {
      std::filesystem::create_directories(std::filesystem::path(plain).parent_path());
      std::ofstream(plain, std::ios::binary) << "kept";
    }
    for (auto& session : sessions) ASSERT_TRUE(session->StartRecord(0));
    for (auto& sim : sims) {
      sim_ = std::move(sim);
      ASSERT_TRUE(WaitForStreamTime(0, 2s));
      sim = std::move(sim_);
    }
    std::vector<std::string> paths;
    for (auto& session : sessions) {
      paths.push_back(session->RecordFilePath(0));
      EXPECT_TRUE(session->StopRecord(0));
      session->CloseChannel(0);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string folder = root + "/IP_127.0.0.1" +
                                 (c.folders_with_port ? "_" + std::to_string(ports.at(sessions[i].get())) : "") +
                                 "/202401/ch01/";
      EXPECT_EQ(paths[i], folder + "ch00000000000001" + c.endings[i]);
      const RecordingProbe probe = ProbeRecording(paths[i]);
      EXPECT_TRUE(probe.has_video) << paths[i];
      EXPECT_GT(probe.video_packets, 10) << paths[i];
    }
    if (!c.folders_with_port)
      EXPECT_EQ(palomer::test::ReadFileBytes(plain), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
    sessions.clear();
  }
}

}  // namespace
}  // namespace palomer::devices::test
