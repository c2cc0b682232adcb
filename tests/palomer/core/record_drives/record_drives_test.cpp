// RecordDrives on its own: the drive watch that stops the recordings of a
// drive that fills and resumes them when it has room, the write faults told
// as their reason once with tries after a growing wait, the files handed to
// the recycling as in use, and the start-up finishing and its report (a
// download a stop left under its temporary name is finished and named, or
// left as it is and told).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "devices/session_host.h"
#include "killed_recording.h"
#include "open_form.h"
#include "record_drives_fixture.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

class RecordDrivesOnItsOwn : public RecordDrivesTest {
 protected:
  bool AllPaused(bool paused) const {
    for (const auto& s : sessions_)
      for (const auto& c : s->channels)
        if (c.paused != paused) return false;
    return true;
  }
  devices::RecordingFault Fault(const RecordingSession& s, int channel, int error) const {
    devices::RecordingFault f;
    f.folder = RecordFolder();
    f.path = s.channels[static_cast<std::size_t>(channel)].file;
    f.error = error;
    return f;
  }
  // A failed write as the session reports it: its recording already waits.
  void FailWrite(RecordingSession& s, int channel, int error) {
    s.channels[static_cast<std::size_t>(channel)].paused = true;
    drives_->OnRecordingPaused(&s, channel, Fault(s, channel, error));
  }
  // The clock of the tries after failed writes, moved by the test.
  void UseRetryClock() {
    drives_->SetRetryClock([this] { return retry_now_; });
  }
  WriteFaultRetry::Clock::time_point retry_now_{};
};

TEST_F(RecordDrivesOnItsOwn, ADriveThatFillsStopsItsRecordingsTellsOnceAndResumesThemWithRoom) {
  RecordingSession& first = AddRecordingDevice(2);
  AddRecordingDevice(1);
  UseRetryClock();
  drives_->Start();
  SetFree(0);
  ASSERT_TRUE(WaitFor([&] { return AllPaused(true); }));
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDDRIVEFULL"), 1);
  EXPECT_EQ(LogLinesWith("IDS_RECORD_DRIVE_FULL"), 1);

  // A recording begun on the full drive stops too, without a new notice;
  // one a failed write stopped waits for its drive's try, not for room.
  RecordingSession& late = AddRecordingDevice(1);
  ASSERT_TRUE(WaitFor([&] { return late.channels[0].paused; }));
  FailWrite(first, 1, EIO);

  SetFree(kDriveBytes);
  ASSERT_TRUE(WaitFor([&] { return !first.channels[0].paused && !late.channels[0].paused; }));
  for (const auto& s : sessions_)
    for (std::size_t ch = 0; ch < s->channels.size(); ++ch) {
      const bool waits_on_fault = s.get() == &first && ch == 1;
      EXPECT_EQ(s->channels[ch].paused, waits_on_fault) << ch;
      EXPECT_EQ(s->channels[ch].resumes, waits_on_fault ? 0 : 1) << ch;
    }
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 1);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDDRIVEFULL"), 1);
}

// A failed write by its reason and the drive's room: a want of room on a
// drive that measures full is the full drive's (every recording on it
// stops); any other (also a want of room on a drive with room, a quota) is
// told as its reason and only that recording waits.
TEST_F(RecordDrivesOnItsOwn, AFailedWriteTakesTheFullDrivesPathOnlyForWantOfRoomOnAFullDrive) {
  struct Case {
    int error;
    std::uint64_t free;
    bool full_drive;
    const char* reason;
  };
  const Case cases[] = {
      {EIO, kDriveBytes, false, "Input/output error"},
      {EIO, 0, false, "Input/output error"},
      {ENOSPC, 0, true, nullptr},
      {ENOSPC, kDriveBytes, false, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << " free " << c.free);
    TearDown();
    SetUp();
    RecordingSession& s = AddRecordingDevice(2);
    SetFree(c.free);
    FailWrite(s, 0, c.error);
    EXPECT_EQ(NoticesWith("IDS_MSGRECORDDRIVEFULL"), c.full_drive ? 1 : 0);
    EXPECT_EQ(s.channels[1].paused, c.full_drive) << "the other recording of the drive";
    EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), c.full_drive ? 0 : 1);
    if (c.full_drive) {
      EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 0);
      continue;
    }
    // The file, its folder and the system's reason.
    EXPECT_EQ(NoticesWith(QStringLiteral("IDS_MSGRECORDWRITEFAULT [ch1.avi] [%1] [%2]")
                              .arg(QString::fromStdString(RecordFolder() + "IP_127.0.0.1"), c.reason)),
              1)
        << (launcher_.notices.empty() ? QString() : launcher_.notices.back()).toStdString();
    EXPECT_EQ(LogLinesWith(s.channels[0].file + ": " + c.reason), 1);
  }
}

TEST_F(RecordDrivesOnItsOwn, AWriteFaultIsToldOnceTriedAfterAGrowingWaitAndItsEndToldOnce) {
  RecordingSession& s = AddRecordingDevice(2);
  UseRetryClock();
  drives_->Start();
  FailWrite(s, 0, EIO);
  FailWrite(s, 1, EIO);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 1) << "told once for the drive's fault";
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 2);

  // Each try resumes both; both fail again at once; the wait doubles.
  for (const auto wait : {5s, 10s, 20s}) {
    const int tries = s.channels[0].resumes;
    EXPECT_EQ(drives_->WriteRetryWait(RecordFolder()), wait);
    // A run of the drive timer before the wait is over tries nothing.
    retry_now_ += wait - 1s;
    const int measured = drive_measures_;
    ASSERT_TRUE(WaitFor([&] { return drive_measures_ > measured; })) << wait.count();
    EXPECT_EQ(s.channels[0].resumes, tries) << wait.count();
    retry_now_ += 1s;
    ASSERT_TRUE(WaitFor([&] { return s.channels[0].resumes == tries + 1 && s.channels[1].resumes == tries + 1; }))
        << wait.count();
    EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 0) << "trying now";
    FailWrite(s, 0, EIO);
    FailWrite(s, 1, EIO);
  }
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 1) << "tries that fail again say nothing new";
  EXPECT_EQ(LogLinesWith("IDS_RECORD_WRITE_FAULT"), 1);

  EXPECT_EQ(drives_->WriteRetryWait(RecordFolder()), 40s);
  retry_now_ += 40s;
  ASSERT_TRUE(WaitFor([&] { return !s.channels[0].paused && !s.channels[1].paused; }));
  drives_->OnRecordingWritesAgain(&s, 0);
  drives_->OnRecordingWritesAgain(&s, 1);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDRESUMED"), 1);
  EXPECT_EQ(LogLinesWith("IDS_RECORD_RESUMED"), 1);
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 0);
}

// A fault whose waiting recordings were all stopped ends untold: the next
// fault of the drive is news again, told as the first was.
TEST_F(RecordDrivesOnItsOwn, AFaultWhoseRecordingsWereStoppedEndsSoTheNextOneIsTold) {
  RecordingSession& s = AddRecordingDevice(1);
  UseRetryClock();
  drives_->Start();
  FailWrite(s, 0, EIO);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 1);

  // Record is pressed off while it waits; the drive timer drops the wait.
  s.channels[0].root.clear();
  s.channels[0].paused = false;
  const int measured = drive_measures_;
  ASSERT_TRUE(WaitFor([&] { return drive_measures_ > measured; }));
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 0);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDRESUMED"), 0) << "nothing was written again";

  // Recording again, a write fails again.
  s.channels[0].root = RecordFolder();
  retry_now_ += 1min;
  FailWrite(s, 0, EIO);
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 2);
  EXPECT_EQ(LogLinesWith("IDS_RECORD_WRITE_FAULT"), 2);
}

TEST_F(RecordDrivesOnItsOwn, ReportsOfSessionsThatEndedAreDropped) {
  RecordingSession gone;
  gone.channels.push_back({RecordFolder(), RecordFolder() + "gone.avi"});
  drives_->OnRecordingPaused(&gone, 0, Fault(gone, 0, EIO));
  drives_->OnNextRecordFileFailed(&gone, RecordFolder() + "gone.avi");
  EXPECT_TRUE(launcher_.notices.empty());
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 0);
}

TEST_F(RecordDrivesOnItsOwn, TheRecyclingIsHandedTheFilesOfEveryRecordingChannel) {
  RecordingSession& listed = AddRecordingDevice(2);
  listed.channels[1].root.clear();  // not recording
  RecordingSession on_map;
  on_map.channels.push_back({RecordFolder(), RecordFolder() + "map.avi"});
  drives_ = std::make_unique<RecordDrives>(
      RecordDrives::Hosts{*context_, *app_, paths_, directory_, grid_, launcher_},
      RecordDrives::MapCalls{[&] { return std::vector<DeviceSession*>{&on_map}; }, {}}, nullptr);
  EXPECT_EQ(drives_->RecordingFilesInUse(), (std::set<std::string>{listed.channels[0].file, on_map.channels[0].file}));
}

TEST_F(RecordDrivesOnItsOwn, TheStartUpFinishingNamesTheIndexesOfRecordingsThatAreGone) {
  const std::string channel = RecordFolder() + "IP_127.0.0.1/202601/ch01/";
  std::filesystem::create_directories(channel);
  const std::string lone = channel + "20260101120000.avi.indx";
  std::ofstream(lone) << "index";
  drives_->FinishOpenRecordings();
  ASSERT_TRUE(WaitFor([&] { return LogLinesWith(lone) == 1; }));
  EXPECT_FALSE(std::filesystem::exists(lone));
  EXPECT_EQ(LogLinesWith("IDS_RECORDING_REMOVED"), 1);
  EXPECT_EQ(LogLinesWith("its recording is gone"), 1);
}

// A download a stop left in its open form, at a start whose download
// drive has room, and past the process's file size limit (as on a full
// drive). With room it is finished and then named, said in that order in
// the log; without, it is left as it was and told in the notice window,
// as a recording's file that could not be finished is, with its name, its
// folder and the reason, and in the log.
TEST_F(RecordDrivesOnItsOwn, TheStartUpFinishingNamesTheDownloadsAStopLeftOrTellsTheOneItLeaves) {
  namespace fs = std::filesystem;
  const auto open = recording_files::test::OpenFormOf(
      recording_files::test::ClosedRecording(data_, recording_files::test::Streams::kVideoAndAudio));
  ASSERT_FALSE(open.avi.empty());
  const struct {
    const char* name;
    bool full;
  } cases[] = {{"room", false}, {"full", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = data_ + "download/IP_127.0.0." + (c.full ? "2" : "1") + "/Download/";
    fs::create_directories(folder);
    const std::string left = folder + "R240506_100000_0.avi.download";
    const std::string partial = folder + "R240506_100000_0.partial.avi";
    std::ofstream(left, std::ios::binary).write(reinterpret_cast<const char*>(open.avi.data()),
                                                static_cast<std::streamsize>(open.avi.size()));
    std::ofstream(left + ".indx", std::ios::binary)
        .write(reinterpret_cast<const char*>(open.index.data()), static_cast<std::streamsize>(open.index.size()));
    std::optional<FileSizeLimit> limit;
    if (c.full) ASSERT_TRUE(limit.emplace(open.avi.size()).set());
    launcher_.notices.clear();
    launcher_.threads.clear();
    // A start of its own: the last one's finishing has ended.
    drives_ = std::make_unique<RecordDrives>(
        RecordDrives::Hosts{*context_, *app_, paths_, directory_, grid_, launcher_}, RecordDrives::MapCalls{}, nullptr);
    drives_->FinishOpenRecordings();
    ASSERT_TRUE(WaitFor([&] { return LogLinesWith(left) == 1; }));
    limit.reset();
    std::ifstream in(context_->Log().path());
    std::string line;
    while (std::getline(in, line) && line.find(left) == std::string::npos) {
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    if (!c.full) {
      EXPECT_NE(line.find("IDS_DOWNLOAD_FINISHED"), std::string::npos) << line;
      const std::size_t finished = line.find("finished the interrupted download " + left);
      const std::size_t named = line.find("named it " + partial);
      EXPECT_NE(finished, std::string::npos) << line;
      EXPECT_NE(named, std::string::npos) << line;
      EXPECT_LT(finished, named) << "not said in the order it was done: " << line;
      EXPECT_TRUE(launcher_.notices.empty());
      EXPECT_EQ(files, std::vector<std::string>{"R240506_100000_0.partial.avi"});
      recording_files::test::ExpectFinishedRecording(partial);
      continue;
    }
    EXPECT_NE(line.find("IDS_DOWNLOAD_NOT_FINISHED"), std::string::npos) << line;
    EXPECT_NE(line.find("left the interrupted download " + left + " as it is"), std::string::npos) << line;
    const QString notice = QStringLiteral("IDS_MSGDOWNLOADLEFT [R240506_100000_0.avi.download] [%1] [")
                               .arg(QString::fromStdString(folder.substr(0, folder.size() - 1)));
    ASSERT_EQ(NoticesWith(notice), 1) << (launcher_.notices.empty() ? std::string("no notice")
                                                                    : launcher_.notices[0].toStdString());
    EXPECT_TRUE(launcher_.notices[0].contains(QStringLiteral("File too large"))) << launcher_.notices[0].toStdString();
    EXPECT_EQ(launcher_.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(files, (std::vector<std::string>{"R240506_100000_0.avi.download", "R240506_100000_0.avi.download.indx"}));
    EXPECT_TRUE(ReadFileBytes(left) == open.avi) << "the download left as it is was changed";
  }
}

}  // namespace
}  // namespace palomer::test
