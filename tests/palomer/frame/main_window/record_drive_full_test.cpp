// Sixteen channels of a simulated DVR recording onto a 40 MiB drive that
// fills up, as the operator sees it: the recordings stop with their "R"
// marks, a message box, a notice line and a log line name the drive and its
// free space; the recycling, whose 10 GB reserve is more than the drive,
// keeps half the drive instead, finds nothing it may delete and says so
// once; every file left is a finished recording, none was deleted. When
// room comes back the channels record again into new files. Screenshots of
// both states are kept under the build folder. The drive is a tmpfs in the
// test's private mount namespace, or, where none can be made, a folder whose
// free space the program is told: the drive's size less the bytes below it.
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "avi_probe.h"
#include "core/alarms/notice_dlg.h"
#include "base_services/le_bytes.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/local_setup_services.h"
#include "frame/main_window/main_window.h"
#include "core/record_drives/record_drives.h"
#include "devices/device_session.h"
#include "base_services/drive_space.h"
#include "devices/dvr_session.h"
#include "finished_layout_check.h"
#include "live_view/live_view_fixture.h"
#include "local_setup/tmpfs_mount.h"
#include "recording_checks.h"
#include "recording_window_fixture.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
constexpr int kChannels = 16;
constexpr std::uint64_t kMiB = 1 << 20;

constexpr std::uint64_t kDriveBytes = 40 * kMiB;

enum class DriveKind { kTmpfs, kComputed };

const char* KindName(DriveKind kind) { return kind == DriveKind::kTmpfs ? "Tmpfs" : "Computed"; }
void PrintTo(DriveKind kind, std::ostream* os) { *os << KindName(kind); }

class RecordDriveFullTest : public RecordingWindowTest, public ::testing::WithParamInterface<DriveKind> {
 protected:
  // Makes the drive at `drive`: a tmpfs of kDriveBytes measured as the
  // program measures its drives, or the folder with kDriveBytes less the
  // bytes below it free. False with `why` when no tmpfs can be mounted.
  bool MakeDrive(const std::string& drive, std::string* why) {
    if (GetParam() == DriveKind::kTmpfs) {
      if (!tmpfs_.Mount(drive, kDriveBytes, why)) return false;
      space_ = nullptr;  // the drive itself
      drive_name_ = drive;
      return true;
    }
    std::filesystem::create_directories(drive);
    space_ = [drive](const std::string&) {
      std::uint64_t used = 0;
      for (const std::string& f : devices::test::FilesBelow(drive)) {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(drive + "/" + f, ec);
        if (!ec) used += size;
      }
      return DiskSpace{used < kDriveBytes ? kDriveBytes - used : 0, kDriveBytes};
    };
    drive_name_ = MountPointOf(drive);
    return true;
  }
  std::set<std::string> Recordings() { return AviFilesBelow(record_); }
  void Screenshot(const char* name) {
    const std::string folder = std::string(PALOMER_SCREENSHOT_DIR) + "/record_drive_full" +
                               (GetParam() == DriveKind::kTmpfs ? "" : "_computed");
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(dlg_->grab().save(QString::fromStdString(folder + "/" + name + ".png")));
  }
  ScopedTmpfs tmpfs_;
  DriveSpace::Measure space_;  // the drive's space as the program learns it
  std::string drive_name_;          // the drive's mount point, which names it
};

TEST_P(RecordDriveFullTest, SixteenRecordingsOnAFullDriveStopValidAndNoneIsDeleted) {
  const std::string drive = ScratchDir("record_drive_full") + "/drive";
  std::string why;
  if (!MakeDrive(drive, &why)) GTEST_SKIP() << why;
  std::filesystem::create_directories(drive + "/record/");
  // Something else fills the drive but for 6 MiB.
  const std::string filler = drive + "/other.bin";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::vector<char> block(kMiB, 'x');
    for (int i = 0; i < 34; ++i) out.write(block.data(), kMiB);
  }

  OpenOnADvr(kChannels);
  app_->Drives().SetMeasure(space_);
  UseRecordFolder(drive + "/record/");
  ASSERT_EQ(dlg_->LocalSetup().LocalPaths().reserved_gb, 10);
  dlg_->LocalSetup().RestartDiskRecycling();
  ASSERT_NO_FATAL_FAILURE(ShowEveryChannel());
  for (int i = 0; i < kChannels; ++i) Window(i)->StartRecord();
  DeviceSession* session = Device(kDvrId)->session;
  ASSERT_NE(session, nullptr);
  std::set<std::string> written;
  for (int i = 0; i < kChannels; ++i) {
    ASSERT_TRUE(session->IsRecording(i)) << i;
    written.insert(session->RecordFilePath(i));
  }
  EXPECT_EQ(TitlesWithR(), kChannels);

  // The drive fills: the operator is told, every "R" goes.
  const QString told = En("IDS_MSGRECORDDRIVEFULL").section('%', 0, 0).trimmed();
  ASSERT_TRUE(WaitFor([&] { return NoticesWith(told) > 0; }, 120s)) << "the drive never filled";
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == 0; }, 10s));
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_TRUE(session->IsRecording(i)) << "still wanted";
    EXPECT_TRUE(session->RecordFilePath(i).empty()) << i;
  }
  const auto boxes = [&] {
    int n = 0;
    for (const auto& m : messages_.seen) n += m.text.startsWith(told);
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return boxes() == 1; }, 10s));
  const QString notice = Notices().filter(told).front();
  EXPECT_TRUE(notice.contains(QString::fromStdString(drive))) << notice.toStdString();
  EXPECT_TRUE(notice.contains(" MB")) << notice.toStdString();
  EXPECT_EQ(LogLinesWith(En("IDS_RECORD_DRIVE_FULL").toStdString() + "]{" + drive_name_ + " (" + record_ + ")"), 1);

  // The recycling cannot keep half the drive free without deleting what it
  // must keep: it says so once and deletes nothing.
  const QString unreachable = En("IDS_MSGRECYCLEUNREACHABLE").section('%', 0, 0).trimmed();
  ASSERT_TRUE(WaitFor([&] { return NoticesWith(unreachable) > 0; }, 30s));
  QTest::qWait(50);
  Screenshot("full");
  EXPECT_EQ(LogLinesWith(En("IDS_RECYCLE_RESERVE_UNREACHABLE").toStdString()), 1);
  EXPECT_EQ(LogLinesWith(En("IDS_RECYCLE_DELETED").toStdString()), 0);
  const std::set<std::string> kept = Recordings();
  for (const std::string& path : written) EXPECT_TRUE(kept.count(path)) << path << " was deleted";
  for (const std::string& path : kept) {
    EXPECT_FALSE(recording_files::test::FileExists(path + ".indx")) << path;
    EXPECT_EQ(recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "")
        << path << " (" << std::filesystem::file_size(path) << " bytes, "
        << (written.count(path) ? "begun with the recording" : "begun later") << ")";
  }
  EXPECT_EQ(recording_files::test::DecodeErrors(*written.begin()), "");
  if (HasFailure()) {
    for (const QString& line : Notices()) ADD_FAILURE() << "notice: " << line.toStdString();
    for (const std::string& path : kept) ADD_FAILURE() << "file: " << path << " " << std::filesystem::file_size(path);
  }

  // Room comes back: every channel records into a new file.
  std::filesystem::remove(filler);
  ASSERT_TRUE(WaitFor([&] { return TitlesWithR() == kChannels; }, 10s));
  for (int i = 0; i < kChannels; ++i) {
    const std::string path = session->RecordFilePath(i);
    EXPECT_FALSE(path.empty()) << i;
    EXPECT_FALSE(written.count(path)) << "a new file: " << path;
  }
  Screenshot("resumed");
  // Stopped once each new file holds pictures: a recording stopped before
  // its first bytes leaves an empty file.
  for (int i = 0; i < kChannels; ++i)
    EXPECT_TRUE(WaitFor([&] { return session->AsDvr()->RecordedPictures(i) > 0; }, 30s)) << i;
  for (int i = 0; i < kChannels; ++i) Window(i)->StopRecord();
  for (const std::string& path : Recordings())
    EXPECT_EQ(recording_files::test::CheckFinishedLayout(palomer::test::ReadFileBytes(path)), "") << path;
  EXPECT_EQ(NoticesWith(unreachable), 1) << "told once";
  EXPECT_EQ(boxes(), 1) << "one message box in the run";
}

INSTANTIATE_TEST_SUITE_P(RecordDriveFull, RecordDriveFullTest, ::testing::Values(DriveKind::kTmpfs, DriveKind::kComputed),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace palomer::test
