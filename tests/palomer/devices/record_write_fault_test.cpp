// The DVR and camera sessions recording onto a drive that fails its writes
// (a stand-in drive with room to spare, recording_files/drive_budget.h): the
// host hears the file, its record folder and the system's reason; the file
// written up to the fault is kept for the start-up finishing; a try while
// the drive still fails leaves no file behind; the first write that reaches
// the drive again is told once. A file whose finish fails is told with its
// reason and left open for the start-up finishing.
#include <cerrno>
#include <filesystem>
#include <set>

#include "drive_budget.h"
#include "recording_files/open_recording.h"
#include "recording_session_test.h"
#include "session_test_util.h"

namespace palomer::devices::test {
namespace {

using namespace std::chrono_literals;
using Failing = palomer::test::DriveBudget::FailingWrites;

class RecordWriteFaultTest : public RecordingSessionTest {
 protected:
  recording_files::DriveIo& Drive() override { return drive_; }

  // `path` finished as the next start finishes what a run left open, with
  // the drive mended, then whole and playable.
  void ExpectFinishedAtTheNextStart(const std::string& path) {
    drive_.FailWrites(Failing::kNone, 0);
    if (recording_files::IsOpenRecording(path)) {
      const recording_files::FinishResult r = recording_files::FinishOpenRecording(path);
      EXPECT_EQ(r.status, recording_files::FinishResult::Status::kFinished) << r.reason;
    }
    ExpectFinished(path);
  }

  palomer::test::DriveBudget drive_{std::uint64_t{1} << 34};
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
  ASSERT_TRUE(WaitForRecordingFinishes());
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
  // The stop hands the file on: its finish fails afterwards, told then.
  ASSERT_TRUE(WaitForRecordingFinishes());
  ASSERT_EQ(host_->NotFinished().size(), 1u);
  const RecordingFault fault = host_->NotFinished()[0].second;
  EXPECT_EQ(fault.path, path);
  EXPECT_EQ(fault.error, EIO);
  EXPECT_TRUE(fault.left_open);
  EXPECT_TRUE(host_->Faults().empty()) << "no write of the recording failed";
  EXPECT_TRUE(recording_files::IsOpenRecording(path));
  ExpectFinishedAtTheNextStart(path);
}

INSTANTIATE_TEST_SUITE_P(RecordWriteFault, RecordWriteFaultTest,
                         ::testing::Values(SessionKind::kDvr, SessionKind::kCamera), RecordingSessionTest::KindName);

}  // namespace
}  // namespace palomer::devices::test
