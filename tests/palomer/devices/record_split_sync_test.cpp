// The DVR and camera sessions' hourly split on a drive whose flush of a
// finished file to the disk is slow (a stand-in drive that holds it): the
// file that ended is made durable off the thread that receives the stream,
// whose pictures keep reaching the new file meanwhile; the ended file's
// temporary index goes once its flush is done, and both files play.
#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>

#include "recording_session_test.h"
#include "session_test_util.h"
#include "watched_drive.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;

class RecordSplitSyncTest : public RecordingSessionTest {
 protected:
  recording_files::DriveIo& Drive() override { return drive_; }

  palomer::test::WatchedDrive drive_;
};

TEST_P(RecordSplitSyncTest, ThePicturesReachTheNewFileWhileTheEndedFileIsFlushedToTheDisk) {
  std::atomic<std::time_t> now{LocalTime(2024, 5, 6, 7, 30)};
  session_->SetScheduleClock([&] { return now.load(); });
  ASSERT_TRUE(session_->StartScheduleRecord(0, 0));
  const std::string first = session_->RecordFilePath(0);
  ASSERT_TRUE(WaitFor([&] { return Pictures() >= 25; }, 60s));

  drive_.HoldSyncs();
  now = LocalTime(2024, 5, 6, 8, 30);
  ASSERT_TRUE(session_->RotateScheduleFile(0));
  const std::string second = session_->RecordFilePath(0);
  ASSERT_NE(second, first);
  // The next key picture ends the first file, whose flush then waits.
  ASSERT_TRUE(drive_.WaitForWaitingSync()) << "the ended file was never flushed";
  ASSERT_TRUE(WaitFor([&] { return Pictures() >= 50; }, 60s));
  EXPECT_EQ(drive_.SyncsWaiting(), 1u) << "the new file took its pictures only once the flush was done";
  EXPECT_TRUE(std::filesystem::exists(first + ".indx")) << "the temporary index went before the flush";

  drive_.ReleaseSyncs();
  ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(first + ".indx"); }, 60s));
  session_->StopScheduleRecord(0);
  ASSERT_TRUE(WaitForRecordingFinishes());
  EXPECT_TRUE(host_->NotFinished().empty());
  EXPECT_TRUE(host_->Faults().empty());
  ExpectFinished(first);
  ExpectFinished(second);
}

INSTANTIATE_TEST_SUITE_P(RecordSplitSync, RecordSplitSyncTest,
                         ::testing::Values(SessionKind::kDvr, SessionKind::kCamera), RecordingSessionTest::KindName);

}  // namespace
}  // namespace palomer::devices::test
