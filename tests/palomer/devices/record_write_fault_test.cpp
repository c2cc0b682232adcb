// The DVR and camera sessions recording onto a drive that fails its writes
// (a stand-in drive with room to spare, recording_files/drive_budget.h): the
// host hears the file, its record folder and the system's reason; the file
// written up to the fault is kept for the start-up finishing; a try while
// the drive still fails leaves no file behind; the first write that reaches
// the drive again is told once. A file whose finish fails is told with its
// reason and left open for the start-up finishing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "avi_probe.h"
#include "clip_simulators.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "drive_budget.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "finished_layout_check.h"
#include "ipc_sim.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "recording_files/open_recording.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;
namespace avi_test = palomer::recording_files::test;
using Failing = palomer::test::DriveBudget::FailingWrites;

enum class Kind { kDvr, kCamera };

class RecordWriteFaultTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("record_write_fault_") + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    record_ = palomer::test::ScratchDir(name) + "/record/";
    std::filesystem::create_directories(record_);
    host_ = std::make_unique<FakeSessionHost>(record_);
    if (GetParam() == Kind::kDvr) {
      dvr_sim_ = StartClipDvr();
      ASSERT_TRUE(dvr_sim_);
      const auto& c = dvr_sim_->config();
      DeviceConnector connector(host_.get());
      dvr_.reset(connector.OpenDvrDevice("127.0.0.1", dvr_sim_->port(), c.user.c_str(), c.password.c_str(),
                                         dvr_sim_->rpc_port()));
      ASSERT_TRUE(dvr_);
      dvr_->SetDriveIo(&drive_);
      session_ = dvr_.get();
      ASSERT_EQ(session_->OpenChannel(nullptr, 0, 0, c.user, c.password), 0);
    } else {
      ipc_sim_ = StartClipCamera();
      ASSERT_TRUE(ipc_sim_);
      DeviceConnector connector(host_.get());
      camera_.reset(connector.LoginCamera("127.0.0.1", ipc_sim_->port(), "admin", "admin"));
      ASSERT_TRUE(camera_);
      camera_->SetDriveIo(&drive_);
      session_ = camera_.get();
      ASSERT_EQ(session_->OpenChannel(nullptr, 0, 0, "", ""), 0);
    }
  }
  void TearDown() override {
    dvr_.reset();
    if (!camera_) return;
    JW_NET_LOGIN login = camera_->GetLoginHandle();
    camera_.reset();
    JW_NET_Logout(login);
  }

  int Pictures() {
    return dvr_ ? dvr_->RecordedPictures(0) : camera_->Stream(0).RecordedPictures();
  }
  // Records channel 0 until some of its file lies on the drive; its path.
  std::string RecordSomeOfAFile() {
    EXPECT_TRUE(session_->StartRecord(0));
    const std::string path = session_->RecordFilePath(0);
    EXPECT_TRUE(WaitFor(
        [&] {
          std::error_code ec;
          return std::filesystem::file_size(path, ec) > 64 * 1024 && !ec;
        },
        60s))
        << "nothing of " << path << " reached the drive";
    return path;
  }
  std::set<std::string> Files() {
    const auto files = FilesBelow(record_);
    return {files.begin(), files.end()};
  }
  // `path` finished as the next start finishes what a run left open, with
  // the drive mended, then whole and playable.
  void ExpectFinishedAtTheNextStart(const std::string& path) {
    drive_.FailWrites(Failing::kNone, 0);
    if (recording_files::IsOpenRecording(path)) {
      const recording_files::FinishResult r = recording_files::FinishOpenRecording(path);
      EXPECT_EQ(r.status, recording_files::FinishResult::Status::kFinished) << r.reason;
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".indx"));
    EXPECT_EQ(avi_test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << path;
    EXPECT_TRUE(ProbeRecording(path).has_video) << path;
  }

  std::string record_;
  palomer::test::DriveBudget drive_{std::uint64_t{1} << 34};
  std::unique_ptr<FakeSessionHost> host_;
  std::unique_ptr<dvrsim::DvrSim> dvr_sim_;
  std::unique_ptr<ipcsim::IpcSim> ipc_sim_;
  std::unique_ptr<CDevice> dvr_;
  std::unique_ptr<CDeviceIpcam> camera_;
  DeviceSession* session_ = nullptr;
};

TEST_P(RecordWriteFaultTest, AFailedWriteIsToldWithItsReasonAndATryLeavesNoFileUntilTheDriveWritesAgain) {
  const std::string first = RecordSomeOfAFile();
  drive_.FailWrites(Failing::kAll, EROFS);
  ASSERT_TRUE(WaitFor([&] { return !host_->Faults().empty(); }, 60s)) << "no write failed";
  const auto [channel, fault] = host_->Faults()[0];
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(fault.path, first);
  EXPECT_EQ(fault.folder, record_);
  EXPECT_EQ(fault.error, EROFS);
  EXPECT_TRUE(session_->IsRecording(0)) << "the operator's intent stays";
  EXPECT_TRUE(session_->IsRecordingPaused(0));
  EXPECT_TRUE(session_->RecordFilePath(0).empty());
  const std::set<std::string> kept = Files();

  // A try while the drive still fails: its file is made, fails its first
  // write and is gone again; the host hears of the try's failure.
  ASSERT_TRUE(session_->ResumeRecording(0));
  ASSERT_TRUE(WaitFor([&] { return host_->Faults().size() >= 2; }, 60s)) << "the try never wrote";
  EXPECT_EQ(host_->Faults()[1].second.error, EROFS);
  EXPECT_NE(host_->Faults()[1].second.path, first);
  EXPECT_TRUE(session_->IsRecordingPaused(0));
  EXPECT_EQ(Files(), kept) << "a failed try leaves no file";
  EXPECT_TRUE(host_->WritesAgain().empty());

  // The drive writes again: the next try records, told once.
  drive_.FailWrites(Failing::kNone, 0);
  ASSERT_TRUE(session_->ResumeRecording(0));
  ASSERT_TRUE(WaitFor([&] { return !host_->WritesAgain().empty(); }, 60s));
  const int pictures = Pictures();
  ASSERT_TRUE(WaitFor([&] { return Pictures() >= pictures + 25; }, 60s));
  EXPECT_EQ(host_->WritesAgain().size(), 1u);
  const std::string second = session_->RecordFilePath(0);
  EXPECT_TRUE(session_->StopRecord(0));
  EXPECT_EQ(host_->Faults().size(), 2u);
  EXPECT_TRUE(host_->NotFinished().empty());
  ExpectFinishedAtTheNextStart(first);
  ExpectFinishedAtTheNextStart(second);
}

TEST_P(RecordWriteFaultTest, AFinishThatFailsIsToldAndItsFileLeftForTheStartUpFinishing) {
  const std::string path = RecordSomeOfAFile();
  // The block under the file's header fails: the chunks are written, the
  // closed header is not.
  drive_.FailWrites(Failing::kFileStart, EIO);
  EXPECT_TRUE(session_->StopRecord(0));
  ASSERT_EQ(host_->NotFinished().size(), 1u);
  const auto [channel, fault] = host_->NotFinished()[0];
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(fault.path, path);
  EXPECT_EQ(fault.folder, record_);
  EXPECT_EQ(fault.error, EIO);
  EXPECT_TRUE(fault.left_open);
  EXPECT_TRUE(host_->Faults().empty()) << "no write of the recording failed";
  EXPECT_TRUE(recording_files::IsOpenRecording(path));
  ExpectFinishedAtTheNextStart(path);
}

INSTANTIATE_TEST_SUITE_P(RecordWriteFault, RecordWriteFaultTest, ::testing::Values(Kind::kDvr, Kind::kCamera),
                         [](const auto& info) { return info.param == Kind::kDvr ? "Dvr" : "Camera"; });

}  // namespace
}  // namespace palomer::devices::test
