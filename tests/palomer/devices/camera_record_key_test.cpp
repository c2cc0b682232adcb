// Camera and NVR recordings against the camera simulator, read back by
// ffprobe and ffmpeg: every file begins on a key picture that decodes (with
// its parameter sets), whether the recording starts in the middle of the
// stream (by hand, by the schedule, after waiting for room on the drive) or
// the schedule's hour ends between two key pictures; at the hour's end the
// pictures up to the next key picture stay in the file that ends, so the
// two files hold every picture sent, each decoding whole.
//
// The simulator streams the clip at 25 pictures a second, a key picture
// every 25, and holds its stream after a chosen picture until the test lets
// it go on: what the recording had seen when the test acted is known.
//
// When the next hour's file cannot be made, the ending file goes on taking
// every picture, the host hears of it once, and a later try begins the new
// file at a key picture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "mkstream.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

constexpr int kKeyEvery = 25;  // the clip's key picture interval

// The frame without its sequence and picture parameter sets (a camera that
// sends them with the first key picture only).
std::vector<uint8_t> WithoutParameterSets(const std::vector<uint8_t>& frame) {
  std::vector<std::size_t> starts;  // offsets of the 3-byte start codes
  for (std::size_t i = 0; i + 3 < frame.size(); ++i) {
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) starts.push_back(i);
  }
  std::vector<uint8_t> out;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : frame.size();
    const int type = frame[starts[k] + 3] & 0x1F;
    if (type == 7 || type == 8) continue;
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(starts[k]),
               frame.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

struct Device {
  const char* name;
  bool nvr;
  int channels;
  int channel;  // the channel recorded (0-based)
};

class CameraRecordKeyTest : public ::testing::Test {
 protected:
  // Streams of `limit` pictures that stay open and silent after it, held
  // after each picture count of `holds`.
  void Connect(const Device& device, std::vector<int> holds, int limit, bool parameter_sets_once = false) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = palomer::test::ScratchDir(std::string("camera_record_key_") + info->name());
    host_ = std::make_unique<FakeSessionHost>(folder_ + "/");
    ipcsim::LiveBehaviour b;
    for (auto& u : mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288")))
      b.video_frames.push_back(b.video_frames.empty() || !parameter_sets_once ? u.bytes : WithoutParameterSets(u.bytes));
    ASSERT_GE(b.video_frames.size(), static_cast<std::size_t>(limit));
    b.audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
    b.hold_after = std::move(holds);
    b.frame_limit = limit;
    b.close_at_limit = false;
    ipcsim::Options o;
    o.nvr = device.nvr;
    o.channels = device.channels;
    sim_ = std::make_unique<ipcsim::IpcSim>(o);
    sim_->live().SetBehaviour(b);
    ASSERT_TRUE(sim_->Start());
    DeviceConnector connector(host_.get());
    session_.reset(connector.LoginCamera("127.0.0.1", sim_->port(), "admin", "admin"));
    ASSERT_TRUE(session_);
    channel_ = device.channel;
  }

  void TearDown() override {
    if (!session_) return;
    JW_NET_LOGIN login = session_->GetLoginHandle();
    session_.reset();
    JW_NET_Logout(login);
  }

  int Sent() const {
    const auto sessions = sim_->live().Sessions();
    return sessions.empty() ? 0 : sessions.back().video_sent;
  }
  IpcChannelStream& Stream() { return session_->Stream(channel_); }
  // The recordings below the record folder (their temporary indexes aside).
  std::size_t Recordings() const {
    std::size_t n = 0;
    for (const std::string& f : FilesBelow(folder_)) n += f.ends_with(".avi") ? 1 : 0;
    return n;
  }

  // Every picture of the file decodes, the first is a key picture, and
  // there are `pictures` of them.
  static void ExpectWholePictures(const std::string& path, int pictures) {
    const PictureCheck c = CheckPictures(path);
    EXPECT_TRUE(c.first_key) << path;
    EXPECT_EQ(c.errors, "") << path;
    EXPECT_EQ(c.packets, pictures) << path;
    EXPECT_EQ(c.decoded, pictures) << path;
  }

  std::string folder_;
  std::unique_ptr<FakeSessionHost> host_;
  std::unique_ptr<ipcsim::IpcSim> sim_;
  std::unique_ptr<CDeviceIpcam> session_;
  int channel_ = 0;
};

const Device kCamera{"camera", false, 1, 0};
const Device kNvr{"NVR", true, 4, 2};

// ---- a recording that starts while the channel is shown -----------------------

enum class Begin { kManual, kSchedule, kResume };

struct StartCase {
  const char* name;
  Device device;
  Begin begin;
};

// The channel is shown and 12 pictures have gone out when the recording
// begins (the last key picture 12 before): the file begins with the next key
// picture, the 26th, and holds every picture from it on.
TEST_F(CameraRecordKeyTest, ARecordingStartedBetweenKeyPicturesBeginsWithTheNextOne) {
  const StartCase cases[] = {
      {"camera, by hand", kCamera, Begin::kManual},
      {"camera, by the schedule", kCamera, Begin::kSchedule},
      {"camera, resumed when the drive has room", kCamera, Begin::kResume},
      {"NVR, by hand", kNvr, Begin::kManual},
      {"NVR, by the schedule", kNvr, Begin::kSchedule},
  };
  constexpr int kHold = 12;
  constexpr int kLimit = 60;
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    session_.reset();
    Connect(c.device, {kHold}, kLimit);
    if (HasFatalFailure()) return;
    MemorySink sink;
    ASSERT_EQ(session_->OpenChannel(sink.window(), channel_, 0, "", ""), 0);
    // The second picture shown: the first one's frame has been through the
    // stream's hands, recorder included.
    ASSERT_TRUE(WaitFor([&] { return Sent() == kHold && sink.pictures() >= 2; }, 30s)) << Sent();
    if (c.begin == Begin::kSchedule) {
      ASSERT_TRUE(session_->StartScheduleRecord(channel_, 0));
    } else {
      ASSERT_TRUE(session_->StartRecord(channel_));
    }
    if (c.begin == Begin::kResume) {
      ASSERT_TRUE(session_->PauseRecording(channel_));
      ASSERT_TRUE(session_->ResumeRecording(channel_));
    }
    const std::string path = Stream().RecordFilePath();
    ASSERT_FALSE(path.empty());
    sim_->live().Release();
    const int expected = kLimit - kKeyEvery;  // from the 26th picture (the second key picture) on
    ASSERT_TRUE(WaitFor([&] { return Sent() == kLimit && Stream().RecordedPictures() >= expected; }, 60s))
        << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";
    if (c.begin == Begin::kSchedule) {
      session_->StopScheduleRecord(channel_);
    } else {
      session_->StopRecord(channel_);
    }
    session_->CloseChannel(channel_);
    ExpectWholePictures(path, expected);
    EXPECT_EQ(ProbeRecording(path).audio_packets, expected) << "the sound from the first picture on";
  }
}

// ---- the schedule's hour ends between two key pictures --------------------------

struct SplitCase {
  const char* name;
  Device device;
  bool also_by_hand;          // a manual recording shares the schedule's file
  bool parameter_sets_once;   // only the stream's first key picture carries them
};

// 37 pictures are in the hour's file when the hour ends (the last key
// picture was the 26th): pictures 38 to 50 still go to that file, the 51st
// (a key picture) begins the next hour's, and the two hold all 100 sent.
TEST_F(CameraRecordKeyTest, AtTheHoursEndThePicturesUpToTheNextKeyPictureStayInTheEndingFile) {
  const SplitCase cases[] = {
      {"camera", kCamera, false, false},
      {"camera, by hand and by the schedule", kCamera, true, false},
      {"camera sending parameter sets once", kCamera, false, true},
      {"NVR", kNvr, false, false},
      {"NVR, by hand and by the schedule", kNvr, true, false},
  };
  constexpr int kHold = 37;
  constexpr int kLimit = 100;
  constexpr int kFirstFile = 2 * kKeyEvery;
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    session_.reset();
    Connect(c.device, {kHold}, kLimit, c.parameter_sets_once);
    if (HasFatalFailure()) return;
    std::atomic<std::time_t> now{LocalTime(2025, 3, 9, 13, 59, 58)};
    session_->SetScheduleClock([&] { return now.load(); });
    ASSERT_TRUE(session_->StartScheduleRecord(channel_, 0));
    if (c.also_by_hand) {
      ASSERT_TRUE(session_->StartRecord(channel_));
    }
    const std::string first = Stream().RecordFilePath();
    ASSERT_TRUE(WaitFor([&] { return Sent() == kHold && Stream().RecordedPictures() == kHold; }, 30s))
        << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";

    now = now + 3;
    EXPECT_TRUE(session_->RotateScheduleFile(channel_));
    EXPECT_TRUE(session_->RotateScheduleFile(channel_)) << "the next tick: the hour has its file";
    EXPECT_EQ(Recordings(), 2u);
    sim_->live().Release();
    ASSERT_TRUE(WaitFor(
        [&] {
          return Sent() == kLimit && Stream().RecordFilePath() != first &&
                 Stream().RecordedPictures() >= kLimit - kFirstFile;
        },
        60s))
        << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";
    const std::string second = Stream().RecordFilePath();
    EXPECT_TRUE(second.ends_with("-250309-140001.avi")) << second;
    if (c.also_by_hand) session_->StopRecord(channel_);
    session_->StopScheduleRecord(channel_);
    EXPECT_EQ(Recordings(), 2u);
    ExpectWholePictures(first, kFirstFile);
    ExpectWholePictures(second, kLimit - kFirstFile);
    // The sound sent with each picture stays with it.
    EXPECT_EQ(ProbeRecording(first).audio_packets, kFirstFile);
    EXPECT_EQ(ProbeRecording(second).audio_packets, kLimit - kFirstFile);
  }
}

// ---- the next hour's file cannot be made ------------------------------------------

// A file stands where the next hour's month folder goes (a plain file stops
// root too): the schedule's recording goes on in its file, which takes every
// picture sent meanwhile, and the host hears of it once, with the channel
// and the file's path, however often the schedule tries. Once the folder can
// be made the next try begins the new file, at the next key picture; a later
// failure is told again, and the file it leaves going on keeps recording.
// Both files decode whole and hold every picture sent.
TEST_F(CameraRecordKeyTest, ANextFileThatCannotBeMadeIsToldOnceAndTheEndingFileGoesOn) {
  constexpr int kBlocked = 37;  // pictures sent when the hour ends
  constexpr int kFreed = 62;    // ... when the folder can be made again
  constexpr int kAgain = 87;    // ... when the next month's file cannot be made
  constexpr int kLimit = 100;
  constexpr int kFirstFile = 3 * kKeyEvery;  // up to the key picture after kFreed
  for (const Device& device : {kCamera, kNvr}) {
    SCOPED_TRACE(device.name);
    TearDown();
    session_.reset();
    Connect(device, {kBlocked, kFreed, kAgain}, kLimit);
    if (HasFatalFailure()) return;
    std::atomic<std::time_t> now{LocalTime(2025, 3, 31, 23, 59, 58)};
    session_->SetScheduleClock([&] { return now.load(); });
    ASSERT_TRUE(session_->StartScheduleRecord(channel_, 0));
    const std::string first = Stream().RecordFilePath();
    ASSERT_FALSE(first.empty());
    const std::filesystem::path device_folder = std::filesystem::path(first).parent_path().parent_path().parent_path();
    for (const char* month : {"202504", "202505"}) std::ofstream((device_folder / month).string()) << "in the way";
    // The file the schedule begins at `stamp` (YYMMDD-hhmmss) of `month`.
    auto file_of = [&](const char* month, const char* stamp) {
      char tail[64];
      std::snprintf(tail, sizeof tail, "/%s/ch%02d/ch%014d-%s.avi", month, channel_ + 1, channel_ + 1, stamp);
      return device_folder.string() + tail;
    };
    // `sent` pictures went out and the newest file holds `in_file` of them.
    auto recorded = [&](int sent, int in_file) {
      return WaitFor([&] { return Sent() == sent && Stream().RecordedPictures() == in_file; }, 30s);
    };
    ASSERT_TRUE(recorded(kBlocked, kBlocked)) << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";

    now = LocalTime(2025, 4, 1, 0, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session_->RotateScheduleFile(channel_));
    EXPECT_EQ(Stream().RecordFilePath(), first);
    ASSERT_EQ(host_->NextFileFailed().size(), 1u);
    EXPECT_EQ(host_->NextFileFailed()[0], std::make_pair(channel_, file_of("202504", "250401-000001")));
    sim_->live().Release();
    ASSERT_TRUE(recorded(kFreed, kFreed)) << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session_->RotateScheduleFile(channel_));
    EXPECT_EQ(Stream().RecordFilePath(), first);
    EXPECT_EQ(host_->NextFileFailed().size(), 1u) << "told once however often it is tried";

    std::filesystem::remove(device_folder / "202504");
    now = LocalTime(2025, 4, 1, 0, 0, 2);
    EXPECT_TRUE(session_->RotateScheduleFile(channel_));
    const std::string second = Stream().RecordFilePath();
    EXPECT_EQ(second, file_of("202504", "250401-000002"));
    sim_->live().Release();
    ASSERT_TRUE(recorded(kAgain, kAgain - kFirstFile))
        << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";

    now = LocalTime(2025, 5, 1, 0, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(session_->RotateScheduleFile(channel_));
    ASSERT_EQ(host_->NextFileFailed().size(), 2u) << "a new failure after a file was made is told again";
    EXPECT_EQ(host_->NextFileFailed()[1], std::make_pair(channel_, file_of("202505", "250501-000001")));
    sim_->live().Release();
    ASSERT_TRUE(recorded(kLimit, kLimit - kFirstFile))
        << Sent() << " sent, " << Stream().RecordedPictures() << " recorded";
    EXPECT_EQ(Stream().RecordFilePath(), second);
    session_->StopScheduleRecord(channel_);
    EXPECT_EQ(Recordings(), 2u);
    ExpectWholePictures(first, kFirstFile);
    ExpectWholePictures(second, kLimit - kFirstFile);
    EXPECT_EQ(ProbeRecording(first).audio_packets, kFirstFile);
  }
}

}  // namespace
}  // namespace palomer::devices::test
