// The DVR and camera sessions recording onto a drive that fills up: the
// failed write finishes the file with what reached the drive (a finished,
// indexed file ffprobe reads), the host is told, the channel keeps its
// recording intent but writes no file; once room is back it begins a new
// file, and a channel paused by its owner does the same. The drive is a
// small tmpfs (in the test's own mount namespace), or the scratch folder
// with the process's file size limit, which fails each file's writes at
// that size and needs no mount.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "avi_probe.h"
#include "clip_simulators.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "finished_layout_check.h"
#include "ipc_sim.h"
#include "local_setup/tmpfs_mount.h"
#include "mkstream.h"
#include "recording_files/open_recording.h"
#include "mkstream_source.h"
#include "session_test_util.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;
namespace avi_test = palomer::recording_files::test;

enum class Filling { kTmpfs, kFileSizeLimit };

class RecordFullDriveTest : public ::testing::TestWithParam<Filling> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("record_full_drive_") + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    drive_ = palomer::test::ScratchDir(name) + "/drive";
    std::string why;
    if (GetParam() == Filling::kTmpfs && !tmpfs_.Mount(drive_, 3 << 20, &why)) GTEST_SKIP() << why;
    std::filesystem::create_directories(drive_);
    host_ = std::make_unique<FakeSessionHost>(drive_ + "/record/");
  }
  void TearDown() override {
    limit_.reset();
    session_.reset();
    if (!camera_) return;
    JW_NET_LOGIN login = camera_->GetLoginHandle();
    camera_.reset();
    JW_NET_Logout(login);
  }

  void OpenDvr() {
    sim_ = StartClipDvr();
    ASSERT_TRUE(sim_);
    const auto& c = sim_->config();
    DeviceConnector connector(host_.get());
    session_.reset(connector.OpenDvrDevice("127.0.0.1", sim_->port(), c.user.c_str(), c.password.c_str(),
                                           sim_->rpc_port()));
    ASSERT_TRUE(session_);
  }

  void OpenCamera() {
    ipcsim_ = StartClipCamera();
    ASSERT_TRUE(ipcsim_);
    DeviceConnector connector(host_.get());
    camera_.reset(connector.LoginCamera("127.0.0.1", ipcsim_->port(), "admin", "admin"));
    ASSERT_TRUE(camera_);
  }

  // Leaves the drive `room` bytes: a filler file on the tmpfs, a file size
  // limit of that size otherwise.
  void FillDrive(std::uint64_t room) {
    if (GetParam() == Filling::kFileSizeLimit) {
      limit_ = std::make_unique<palomer::test::FileSizeLimit>(room);
      ASSERT_TRUE(limit_->set());
      return;
    }
    std::ofstream filler(drive_ + "/other.bin", std::ios::binary);
    const std::vector<char> block(1 << 20, 'x');
    for (std::uint64_t i = 0; i < ((3u << 20) - room) >> 20; ++i) filler.write(block.data(), block.size());
  }
  // Gives the drive its room back: the filler goes, the limit is lifted.
  void MakeRoom() {
    limit_.reset();
    std::filesystem::remove(drive_ + "/other.bin");
  }

  // Every recording below the drive passes the layout check and, with
  // `decodes` (a DVR recording begins at a key frame), decodes cleanly. A
  // file the size limit ended may have had no room left for its index
  // behind its last whole chunk: it is then in its open form, which the
  // start-up finishing completes (a drive that fills gives the index the
  // space its temporary index kept, so its files are finished at once). The
  // finishing runs without the limit, as at the next start; nothing records
  // meanwhile.
  void ExpectEveryFileFinished(std::size_t at_least, bool decodes = true) {
    EXPECT_TRUE(WaitForRecordingFinishes());
    if (GetParam() == Filling::kFileSizeLimit) {
      limit_.reset();
      for (const std::string& f : FilesBelow(drive_ + "/record")) {
        if (f.size() < 5 || f.substr(f.size() - 5) != ".indx") continue;
        const std::string path = drive_ + "/record/" + f.substr(0, f.size() - 5);
        const recording_files::FinishResult r = recording_files::FinishOpenRecording(path);
        EXPECT_EQ(r.status, recording_files::FinishResult::Status::kFinished) << f << ": " << r.reason;
      }
    }
    const auto files = FilesBelow(drive_ + "/record");
    EXPECT_GE(files.size(), at_least);
    for (const std::string& f : files) {
      const std::string path = drive_ + "/record/" + f;
      EXPECT_EQ(f.find(".indx"), std::string::npos) << f;
      EXPECT_EQ(avi_test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << f;
      if (decodes) EXPECT_EQ(avi_test::DecodeErrors(path), "") << f;
    }
  }

  std::string drive_;
  palomer::test::ScopedTmpfs tmpfs_;
  std::unique_ptr<palomer::test::FileSizeLimit> limit_;
  std::unique_ptr<FakeSessionHost> host_;
  std::unique_ptr<dvrsim::DvrSim> sim_;
  std::unique_ptr<CDevice> session_;
  std::unique_ptr<ipcsim::IpcSim> ipcsim_;
  std::unique_ptr<CDeviceIpcam> camera_;
};

TEST_P(RecordFullDriveTest, AFullDriveEndsTheRecordingsValidAndRoomBackBeginsNewFiles) {
  OpenDvr();
  if (GetParam() == Filling::kFileSizeLimit) FillDrive(1 << 20);
  const auto c = sim_->config();
  for (int ch : {0, 1}) {
    ASSERT_EQ(session_->OpenChannel(nullptr, ch, 0, c.user, c.password), 0);
    ASSERT_TRUE(session_->StartRecord(ch));
  }
  const std::string first = session_->RecordFilePath(0);
  // The drive fills: both channels fail a write, each is told once.
  ASSERT_TRUE(WaitFor([&] { return host_->Paused().size() >= 2; }, 60s)) << "the drive never filled";
  for (int ch : {0, 1}) {
    EXPECT_TRUE(session_->IsRecording(ch)) << "the operator's intent stays";
    EXPECT_TRUE(session_->IsRecordingPaused(ch));
    EXPECT_TRUE(session_->RecordFilePath(ch).empty()) << "no file is written";
    EXPECT_EQ(session_->RecordRoot(ch), drive_ + "/record/");
  }
  EXPECT_EQ(host_->Paused()[0].second, drive_ + "/record/");
  ExpectEveryFileFinished(2);
  const auto probe = ProbeRecording(first);
  EXPECT_TRUE(probe.has_video);
  EXPECT_GT(probe.video_packets, 5);

  // Room comes back: each channel begins a new file and records into it.
  for (const std::string& f : FilesBelow(drive_ + "/record"))
    std::filesystem::remove(drive_ + "/record/" + f);
  MakeRoom();
  for (int ch : {0, 1}) EXPECT_TRUE(session_->ResumeRecording(ch));
  EXPECT_FALSE(session_->ResumeRecording(0)) << "only a waiting recording resumes";
  const std::string second = session_->RecordFilePath(0);
  ASSERT_FALSE(second.empty());
  // Two seconds of pictures went into it, as its writer counts them (the
  // writer's buffer keeps the drive up to a second behind).
  ASSERT_TRUE(WaitFor([&] { return session_->RecordedPictures(0) >= 50; }, 30s));
  EXPECT_EQ(session_->RecordFilePath(0), second);

  // The owner pauses a channel (its drive went below the floor): the file
  // is finished at once, still wanted.
  EXPECT_TRUE(session_->PauseRecording(0));
  EXPECT_TRUE(session_->IsRecordingPaused(0));
  EXPECT_TRUE(session_->RecordFilePath(0).empty());
  ASSERT_TRUE(WaitForRecordingFinishes());
  EXPECT_EQ(avi_test::CheckFinishedLayout(palomer::test::ReadFileBytes(second)), "");
  // Stopping a waiting recording ends the intent: nothing resumes.
  EXPECT_TRUE(session_->StopRecord(0));
  EXPECT_FALSE(session_->IsRecordingPaused(0));
  EXPECT_FALSE(session_->ResumeRecording(0));
  EXPECT_TRUE(session_->StopRecord(1));
  ExpectEveryFileFinished(2);
}

}  // namespace
}  // namespace palomer::devices::test

namespace palomer::devices::test {
namespace {

TEST_P(RecordFullDriveTest, ACameraRecordingOnAFullDriveEndsValidAndResumes) {
  OpenCamera();
  ASSERT_EQ(camera_->OpenChannel(nullptr, 0, 0, "", ""), 0);
  ASSERT_TRUE(camera_->StartRecord(0));
  const std::string first = camera_->Stream(0).RecordFilePath();
  // The recording fills what is left of the drive.
  FillDrive(1 << 20);
  ASSERT_TRUE(WaitFor([&] { return !host_->Paused().empty(); }, 120s)) << "the drive never filled";
  EXPECT_EQ(host_->Paused()[0].first, 0);
  EXPECT_TRUE(camera_->IsRecording(0));
  EXPECT_TRUE(camera_->IsRecordingPaused(0));
  EXPECT_TRUE(camera_->Stream(0).RecordFilePath().empty());
  EXPECT_EQ(camera_->RecordRoot(0), drive_ + "/record/");
  EXPECT_FALSE(camera_->Stream(0).RotateScheduleFile()) << "no new file while it waits";
  // A camera recording begins with the frame in hand, not a key frame.
  ExpectEveryFileFinished(1, false);
  EXPECT_TRUE(ProbeRecording(first).has_video);

  MakeRoom();
  EXPECT_TRUE(camera_->ResumeRecording(0));
  const std::string second = camera_->Stream(0).RecordFilePath();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(second) >= 512; }, 30s));
  EXPECT_TRUE(camera_->StopRecord(0));
  EXPECT_FALSE(camera_->IsRecordingPaused(0));
  ExpectEveryFileFinished(2, false);
}

INSTANTIATE_TEST_SUITE_P(RecordFullDrive, RecordFullDriveTest,
                         ::testing::Values(Filling::kTmpfs, Filling::kFileSizeLimit), [](const auto& info) {
                           return info.param == Filling::kTmpfs ? "Tmpfs" : "FileSizeLimit";
                         });

}  // namespace
}  // namespace palomer::devices::test
