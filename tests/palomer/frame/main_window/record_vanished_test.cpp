// Four channels of a simulated DVR recording while what they write into is
// taken from under them, as the operator is told it in the program's
// English texts: the device's folder swapped for a file of the same name
// (every channel's file named, the recordings waiting for the folder and
// why, beginning again once the file goes), one recording file removed
// (told as a file, its recording going on in a new file), and a drive
// mounted over the record folder (every file named by the name it had, in
// a private mount namespace; skipped where none can be made). Each is told
// once, by one notice line, one log line and one message box.
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "base_services/le_bytes.h"
#include "core/alarms/notice_dlg.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/local_setup_services.h"
#include "core/record_drives/record_drives.h"
#include "devices/device_session.h"
#include "devices/dvr_session.h"
#include "finished_layout_check.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"
#include "local_setup/tmpfs_mount.h"
#include "recording_checks.h"
#include "recording_window_fixture.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
constexpr int kChannels = 4;

class RecordVanishedTest : public RecordingWindowTest {
 protected:
  // Every channel of the DVR records below `record_` into the files it
  // began (files_), each holding some of its recording by then; the message
  // boxes seen so far are forgotten.
  void RecordBelowTheFolder() {
    OpenOnADvr(kChannels);
    dlg_->RecordDrives().SetRetryClock([this] { return now_; });
    UseRecordFolder(record_);
    ASSERT_NO_FATAL_FAILURE(ShowEveryChannel());
    ASSERT_NO_FATAL_FAILURE(RecordEveryChannel());
    session_ = Device(kDvrId)->session;
    ASSERT_EQ(TitlesWithR(), kChannels);
    messages_.seen.clear();
  }
  // The device's folder below the record folder.
  std::string DeviceFolder() const {
    const std::string below = files_[0].substr(record_.size());
    return record_ + below.substr(0, below.find('/'));
  }
  // The folder of the month below it that holds channel 0's file.
  std::string MonthFolder() const { return files_[0].substr(0, files_[0].find('/', DeviceFolder().size() + 1)); }
  // Waits for the one notice line that begins with `title` after its time,
  // and gives its text without the time.
  QString WaitForNotice(const QString& title) {
    QString told;
    const bool seen = WaitFor(
        [&] {
          for (const QString& line : Notices())
            if (line.contains(title)) told = line.mid(line.indexOf(title));
          return !told.isEmpty();
        },
        60s);
    EXPECT_TRUE(seen) << "no notice " << title.toStdString();
    return told;
  }
  // Every line of the notice window, on failure.
  void ShowNotices() {
    if (!HasFailure() || !dlg_->NoticeWindow()) return;
    for (const QString& line : dlg_->NoticeWindow()->Lines()) ADD_FAILURE() << "notice: " << line.toStdString();
  }

  DeviceSession* session_ = nullptr;
  WriteFaultRetry::Clock::time_point now_{};
};

TEST_F(RecordVanishedTest, ADeviceFolderSwappedForAFileNamesEveryChannelAndTheWaitForTheFolder) {
  record_ = ScratchDir("record_vanished_file") + "/record/";
  RecordBelowTheFolder();
  // The folder and a file of its name trade places at once: the folder
  // lies beside, as "<folder>.old", and the file has the folder's name.
  const std::string folder = DeviceFolder();
  const std::string old = folder + ".old";
  std::ofstream(old) << "not a folder";
  ASSERT_EQ(::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);

  const QString told = WaitForNotice("Recording folder moved: ");
  EXPECT_TRUE(told.startsWith(QString::fromStdString("Recording folder moved: " + folder + ", into which")))
      << told.toStdString();
  for (const std::string& path : files_)
    EXPECT_TRUE(told.contains(QString::fromStdString(old + path.substr(folder.size()))))
        << "every channel's file, where it lies now: " << path << "\n" << told.toStdString();
  EXPECT_TRUE(told.endsWith(QString::fromStdString(
      " Recording waits: no new file can be made in " + MonthFolder() +
      " (Not a directory). It tries again by itself, at growing intervals of up to a minute, and goes on once a "
      "file can be made there.")))
      << told.toStdString();
  EXPECT_FALSE(told.contains("made again")) << told.toStdString();
  EXPECT_FALSE(told.contains("go on in new files")) << told.toStdString();
  ASSERT_TRUE(WaitFor([&] { return dlg_->RecordDrives().RecordingsWaitingOnWriteFault() == kChannels; }, 30s));
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == 0; }, 10s));
  for (int i = 0; i < kChannels; ++i) EXPECT_TRUE(session_->IsRecording(i)) << "still wanted";
  // Told once, and no other box or notice names one channel's file as a
  // failed write.
  QTest::qWait(200);
  EXPECT_EQ(NoticesWith(told), 1);
  EXPECT_EQ(BoxesWith(told), 1);
  EXPECT_EQ(messages_.seen.size(), 1u) << "one box";
  EXPECT_EQ(NoticesWith(En("IDS_MSGRECORDWRITEFAULT").section('%', 0, 0).trimmed()), 0);
  EXPECT_EQ(LogLinesWith("Recording folder gone]"), 1);

  // The file goes: the next try makes the folder again, and every channel
  // records there.
  std::filesystem::remove(folder);
  now_ += 5s;
  WaitForNotice("Recording begun: ");
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == kChannels; }, 30s));
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_EQ(session_->RecordFilePath(i).rfind(folder + "/", 0), 0u) << session_->RecordFilePath(i);
    EXPECT_TRUE(WaitFor([&] { return session_->AsDvr()->RecordedPictures(i) > 0; }, 30s)) << i;
  }
  for (int i = 0; i < kChannels; ++i) Window(i)->StopRecord();
  ShowNotices();
}

TEST_F(RecordVanishedTest, ARemovedFileIsToldAsAFileWhoseRecordingGoesOnInANewFile) {
  record_ = ScratchDir("record_vanished_one") + "/record/";
  RecordBelowTheFolder();
  const std::filesystem::path removed(files_[1]);
  std::filesystem::remove(removed);

  const QString told = WaitForNotice("Recording file removed: ");
  EXPECT_EQ(told.toStdString(), "Recording file removed: the recording file " + removed.filename().string() +
                                    " (folder: " + removed.parent_path().string() +
                                    ") was removed while it was written, and what it had recorded since it began "
                                    "went with it. Recording goes on in new files in " +
                                    removed.parent_path().string() + ".");
  EXPECT_EQ(LogLinesWith("Recording file gone]"), 1);
  EXPECT_EQ(LogLinesWith("Recording folder gone]"), 0);
  ASSERT_TRUE(WaitFor([&] { return !session_->RecordFilePath(1).empty(); }, 10s));
  const std::string next = session_->RecordFilePath(1);
  EXPECT_NE(next, files_[1]);
  EXPECT_EQ(std::filesystem::path(next).parent_path(), removed.parent_path());
  EXPECT_TRUE(WaitFor([&] { return session_->AsDvr()->RecordedPictures(1) > 25; }, 30s));
  EXPECT_EQ(TitlesWithR(), kChannels);
  EXPECT_EQ(BoxesWith(told), 1);
  EXPECT_EQ(messages_.seen.size(), 1u) << "one box";
  for (int i = 0; i < kChannels; ++i) Window(i)->StopRecord();
  ShowNotices();
}

TEST_F(RecordVanishedTest, ADriveMountedOverTheRecordFolderNamesEveryFileByTheNameItHad) {
  record_ = ScratchDir("record_vanished_mount") + "/record/";
  std::string why;
  ScopedTmpfs probe;
  if (!probe.Mount(ScratchDir("record_vanished_probe"), 1 << 20, &why)) GTEST_SKIP() << why;
  RecordBelowTheFolder();
  const std::string record = record_.substr(0, record_.size() - 1);
  auto drive = std::make_unique<ScopedTmpfs>();
  ASSERT_TRUE(drive->Mount(record, 256 << 20, &why)) << why;

  const QString told = WaitForNotice("Recording folder covered: ");
  EXPECT_TRUE(told.startsWith(QString::fromStdString("Recording folder covered: " + record +
                                                     ", into which recordings were written, had a drive mounted on it.")))
      << told.toStdString();
  QStringList names;
  for (const std::string& path : files_) names << QString::fromStdString(path);
  names.sort();
  EXPECT_TRUE(told.contains("(" + names.join(", ") + ")")) << "every file by the name it had\n"
                                                           << told.toStdString();
  EXPECT_FALSE(told.contains(", ,")) << told.toStdString();
  EXPECT_TRUE(told.endsWith(QString::fromStdString(" Recording goes on in new files in " + MonthFolder() + ".")))
      << told.toStdString();
  EXPECT_FALSE(told.contains("moved")) << told.toStdString();

  // The recordings go on on the drive mounted over the folder.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (int i = 0; i < kChannels; ++i)
          if (session_->RecordFilePath(i) == files_[static_cast<size_t>(i)] ||
              session_->AsDvr()->RecordedPictures(i) == 0)
            return false;
        return true;
      },
      30s));
  EXPECT_EQ(TitlesWithR(), kChannels);
  EXPECT_EQ(NoticesWith(told), 1);
  EXPECT_EQ(BoxesWith(told), 1);
  EXPECT_EQ(LogLinesWith("Recording folder gone]"), 1);
  for (int i = 0; i < kChannels; ++i) Window(i)->StopRecord();

  // Once the drive is gone, the files lie where they were, finished.
  drive.reset();
  for (const std::string& path : files_)
    EXPECT_TRUE(WaitFor(
        [&] { return recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)).empty(); }, 30s))
        << path << ": " << recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path));
  ShowNotices();
}

}  // namespace
}  // namespace palomer::test
