// The end of every recording of a DVR or camera session at the program's
// stop (DeviceSession::EndRecordings), on a drive that holds the flush of
// the ended file (a stand-in drive, recording_files/watched_drive.h): the
// recording by command and by schedule end at once, their file handed on
// to be finished off the caller's thread, and the session's streams stay
// for the session's own end, which may wait on the device.
#include <filesystem>
#include <string>

#include "recording_files/finishing_files.h"
#include "recording_session_test.h"
#include "session_test_util.h"
#include "watched_drive.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

class RecordEndTest : public RecordingSessionTest {
 protected:
  recording_files::DriveIo& Drive() override { return drive_; }

  palomer::test::WatchedDrive drive_;
};

// Channel 0 records by schedule and by command and is then no longer shown
// (the stream serves the recordings alone, as a camera's does once the
// program's windows closed): both recordings end at once while the drive
// holds the file's flush, and the file is finished once the drive lets it
// go.
TEST_P(RecordEndTest, EveryRecordingEndsAtOnceWithItsFileHandedOnToBeFinished) {
  ASSERT_TRUE(session_->StartScheduleRecord(0, 0));
  const std::string path = RecordSomeOfAFile();
  ASSERT_EQ(session_->RecordFilePath(0), path) << "the schedule's file serves the command too";
  ASSERT_TRUE(session_->CloseChannel(0));
  ASSERT_TRUE(session_->IsScheduleRecording(0));

  drive_.HoldSyncs();
  session_->EndRecordings();
  EXPECT_FALSE(session_->IsRecording(0));
  EXPECT_FALSE(session_->IsScheduleRecording(0));
  EXPECT_TRUE(session_->RecordFilePath(0).empty());
  if (camera_) {
    EXPECT_TRUE(camera_->Stream(0).IsStreamOpen()) << "the stream ended with the recordings";
  }
  ASSERT_TRUE(drive_.WaitForWaitingSync()) << "the file was never flushed";
  EXPECT_EQ(recording_files::FinishingFiles::UnderWay(), 1u);
  EXPECT_TRUE(std::filesystem::exists(path + ".indx"));

  drive_.ReleaseSyncs();
  ExpectFinished(path);
  EXPECT_TRUE(host_->Faults().empty());
  EXPECT_TRUE(host_->NotFinished().empty());
}

INSTANTIATE_TEST_SUITE_P(RecordEnd, RecordEndTest, ::testing::Values(SessionKind::kDvr, SessionKind::kCamera),
                         RecordingSessionTest::KindName);

}  // namespace
}  // namespace palomer::devices::test
