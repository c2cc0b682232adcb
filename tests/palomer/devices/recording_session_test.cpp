/*
 * Runs a DVR or a camera session, as the test parameter chooses, against its clip simulator, so
 * one test body covers both. SetUp() connects the session, gives it the derived test's drive and
 * opens channel 0; from there session_ points at whichever of dvr_ and camera_ exists. The helpers
 * start a recording, watch it reach the drive and check the finished file. TearDown() ends the
 * sessions before it waits for files still being finished.
 */
#include "recording_session_test.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "avi_probe.h"
#include "clip_simulators.h"
#include "devices/device_connection.h"
#include "devices/record_fault_report.h"
#include "recording_files/finishing_files.h"
#include "finished_layout_check.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::devices::test {

using namespace std::chrono_literals;

std::string RecordingSessionTest::KindName(const ::testing::TestParamInfo<SessionKind>& info) {
  return info.param == SessionKind::kDvr ? "Dvr" : "Camera";
}

void RecordingSessionTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Names of parameterized tests contain '/', which would turn the scratch folder's name into
  // nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  record_ = palomer::test::ScratchDir(name) + "/record/";
  std::filesystem::create_directories(record_);
  host_ = std::make_unique<FakeSessionHost>(record_);
  // A file whose finish fails once its recording stopped is told to the
  // host, as the program tells it.
  recording_files::FinishingFiles::SetFailureListener([host = host_.get()](const recording_files::FileFault& fault) {
    // The listener keeps a bare pointer to the host, so TearDown() has to clear it before host_ is
    // destroyed.
    TellCloseResult(host, nullptr, -1, std::string(), false, fault);
  });
  DeviceConnector connector(host_.get());
  if (GetParam() == SessionKind::kDvr) {
    dvr_sim_ = StartClipDvr();
    ASSERT_TRUE(dvr_sim_);
    const auto& c = dvr_sim_->config();
    dvr_.reset(connector.OpenDvrDevice("127.0.0.1", dvr_sim_->port(), c.user.c_str(), c.password.c_str(),
                                       dvr_sim_->rpc_port()));
    ASSERT_TRUE(dvr_);
    // Set before the channel opens, so no recording can start on another drive.
    dvr_->SetDriveIo(&Drive());
    session_ = dvr_.get();
    ASSERT_EQ(session_->OpenChannel(nullptr, 0, 0, c.user, c.password), 0);
  } else {
    ipc_sim_ = StartClipCamera();
    ASSERT_TRUE(ipc_sim_);
    camera_.reset(connector.LoginCamera("127.0.0.1", ipc_sim_->port(), "admin", "admin"));
    ASSERT_TRUE(camera_);
    camera_->SetDriveIo(&Drive());
    session_ = camera_.get();
    ASSERT_EQ(session_->OpenChannel(nullptr, 0, 0, "", ""), 0);
  }
}

void RecordingSessionTest::TearDown() {
  // The derived test's drive is destroyed before this class's members, so the sessions that write
  // through it must go here.
  dvr_.reset();
  if (camera_) {
    // The handle is read while the camera still exists, and logged out only after the camera is
    // gone.
    JW_NET_LOGIN login = camera_->GetLoginHandle();
    camera_.reset();
    JW_NET_Logout(login);
  }
  // Waiting comes before the listener is cleared, so a late finish that fails still reaches the
  // host.
  EXPECT_TRUE(WaitForRecordingFinishes());
  recording_files::FinishingFiles::SetFailureListener({});
}

int RecordingSessionTest::Pictures() {
  return dvr_ ? dvr_->RecordedPictures(0) : camera_->Stream(0).RecordedPictures();
}

std::string RecordingSessionTest::RecordSomeOfAFile() {
  EXPECT_TRUE(session_->StartRecord(0));
  const std::string path = session_->RecordFilePath(0);
  EXPECT_TRUE(WaitFor(
      [&] {
        // On an error file_size returns the largest value of its type, which would pass the size
        // test; hence the check of ec.
        std::error_code ec;
        return std::filesystem::file_size(path, ec) > 64 * 1024 && !ec;
      },
      60s))
      << "nothing of " << path << " reached the drive";
  return path;
}

std::set<std::string> RecordingSessionTest::Files() {
  const auto files = FilesBelow(record_);
  return {files.begin(), files.end()};
}

void RecordingSessionTest::ExpectFinished(const std::string& path) {
  EXPECT_TRUE(WaitForRecordingFinishes());
  EXPECT_FALSE(std::filesystem::exists(path + ".indx")) << path;
  EXPECT_EQ(recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << path;
  EXPECT_TRUE(ProbeRecording(path).has_video) << path;
}

}  // namespace palomer::devices::test
