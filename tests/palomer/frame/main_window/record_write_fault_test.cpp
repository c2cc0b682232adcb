// Four channels of a simulated DVR recording onto a drive with room to
// spare whose writes fail (a stand-in drive, drive_budget.h), as the
// operator sees it: the box, one notice line and one log line name a file,
// its folder and "Input/output error", not a full drive; the "R" marks go;
// the recordings try again after 5 s, 10 s, 20 s, 40 s and then every
// minute (a clock the test moves), each try saying nothing and leaving no
// file; once the drive writes again one notice and one log line say that
// recording resumed and the marks come back. The files written up to the
// fault are finished whole by the next start's finishing.
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "avi_probe.h"
#include "base_services/le_bytes.h"
#include "core/alarms/notice_dlg.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/local_setup_services.h"
#include "frame/main_window/main_window.h"
#include "core/record_drives/record_drives.h"
#include "devices/device_session.h"
#include "base_services/drive_space.h"
#include "devices/dvr_session.h"
#include "drive_budget.h"
#include "finished_layout_check.h"
#include "live_view/live_view_fixture.h"
#include "recording_files/open_recording.h"
#include "recording_checks.h"
#include "recording_window_fixture.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
constexpr int kChannels = 4;

class RecordWriteFaultTest : public RecordingWindowTest {
 protected:
  QString NoticeWith(const QString& text) {
    const QStringList lines = Notices().filter(text);
    return lines.isEmpty() ? QString() : lines.front();
  }
  std::set<std::string> Recordings() { return AviFilesBelow(record_); }

  DriveBudget drive_{std::uint64_t{1} << 34};
  WriteFaultRetry::Clock::time_point now_{};
};

TEST_F(RecordWriteFaultTest, AFailingDriveIsToldAsItsReasonOnceAndTriedAgainAfterAGrowingWait) {
  OpenOnADvr(kChannels);
  // The drive has plenty of room, as the program measures it.
  const DiskSpace space{79'500'000'000, 100'000'000'000};
  app_->Drives().SetMeasure([space](const std::string&) { return space; });
  dlg_->RecordDrives().SetRetryClock([this] { return now_; });
  UseRecordFolder(ScratchDir("record_write_fault") + "/record/");
  ASSERT_NO_FATAL_FAILURE(ShowEveryChannel());
  ASSERT_NO_FATAL_FAILURE(RecordEveryChannel(&drive_));
  DeviceSession* session = Device(kDvrId)->session;
  const std::set<std::string> written(files_.begin(), files_.end());
  ASSERT_EQ(TitlesWithR(), kChannels);

  // The disk fails every write: told once, as what it is.
  drive_.FailWrites(DriveBudget::FailingWrites::kAll, EIO);
  const QString told = En("IDS_MSGRECORDWRITEFAULT").section('%', 0, 0).trimmed();
  ASSERT_TRUE(WaitFor([&] { return dlg_->RecordDrives().RecordingsWaitingOnWriteFault() == kChannels; }, 60s));
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == 0; }, 10s));
  ASSERT_TRUE(WaitFor([&] { return BoxesWith(told) == 1; }, 10s));
  EXPECT_EQ(NoticesWith(told), 1);
  const QString notice = NoticeWith(told);
  // One of the failed files, with its folder.
  int named = 0;
  for (const std::string& path : written) {
    const std::filesystem::path p(path);
    named += notice.contains(QString::fromStdString(p.filename().string())) &&
             notice.contains(QString::fromStdString(p.parent_path().string()));
  }
  EXPECT_EQ(named, 1) << notice.toStdString();
  EXPECT_TRUE(notice.contains("Input/output error")) << notice.toStdString();
  const std::string logged = En("IDS_RECORD_WRITE_FAULT").toStdString();
  EXPECT_EQ(LogLinesWith(logged), 1);
  EXPECT_EQ(LogLinesWith("Input/output error"), 1);
  EXPECT_EQ(NoticesWith(En("IDS_MSGRECORDDRIVEFULL").section('%', 0, 0).trimmed()), 0) << "the drive is not full";
  for (int i = 0; i < kChannels; ++i) EXPECT_TRUE(session->IsRecording(i)) << "still wanted";
  const std::set<std::string> kept = Recordings();

  // The tries: each after a wait twice the last, up to a minute; each fails
  // again, says nothing and leaves no file.
  struct Try {
    std::chrono::seconds wait;
    std::chrono::seconds next_wait;
  };
  for (const Try t : {Try{5s, 10s}, Try{10s, 20s}, Try{20s, 40s}, Try{40s, 60s}, Try{60s, 60s}}) {
    const std::uint64_t failed = drive_.FailedWrites();
    now_ += t.wait;
    ASSERT_TRUE(WaitFor([&] { return drive_.FailedWrites() >= failed + kChannels; }, 30s))
        << "no try after " << t.wait.count() << " s";
    ASSERT_TRUE(WaitFor([&] { return dlg_->RecordDrives().RecordingsWaitingOnWriteFault() == kChannels; }, 30s));
    EXPECT_EQ(dlg_->RecordDrives().WriteRetryWait(record_), t.next_wait);
    EXPECT_EQ(Recordings(), kept) << "a try leaves no file";
    EXPECT_EQ(NoticesWith(told), 1);
    EXPECT_EQ(LogLinesWith(logged), 1);
    EXPECT_EQ(TitlesWithR(), 0);
  }

  // The disk writes again: the next try records, told once.
  drive_.FailWrites(DriveBudget::FailingWrites::kNone, 0);
  now_ += 60s;
  const QString resumed = En("IDS_MSGRECORDRESUMED").section('%', 0, 0).trimmed();
  ASSERT_TRUE(WaitFor([&] { return NoticesWith(resumed) == 1; }, 30s));
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == kChannels; }, 10s));
  EXPECT_TRUE(NoticeWith(resumed).contains(QString::fromStdString(record_))) << NoticeWith(resumed).toStdString();
  for (int i = 0; i < kChannels; ++i)
    EXPECT_TRUE(WaitFor([&] { return session->AsDvr()->RecordedPictures(i) > 25; }, 30s)) << i;
  EXPECT_EQ(NoticesWith(resumed), 1);
  EXPECT_EQ(LogLinesWith(En("IDS_RECORD_RESUMED").toStdString()), 1);
  EXPECT_EQ(NoticesWith(told), 1);
  EXPECT_EQ(BoxesWith(told), 1);
  EXPECT_EQ(dlg_->RecordDrives().RecordingsWaitingOnWriteFault(), 0);
  for (int i = 0; i < kChannels; ++i) Window(i)->StopRecord();

  // What was written up to the fault is whole once the next start finished it.
  for (const std::string& path : written) {
    if (recording_files::IsOpenRecording(path)) {
      EXPECT_EQ(recording_files::FinishOpenRecording(path).status, recording_files::FinishResult::Status::kFinished)
          << path;
    }
    EXPECT_EQ(recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << path;
  }
  for (const std::string& path : Recordings())
    EXPECT_EQ(recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << path;
}

}  // namespace
}  // namespace palomer::test
