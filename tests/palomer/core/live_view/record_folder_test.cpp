// Recording into a record folder that takes no file, as the operator sees
// it: sixteen windows of a DVR told to record all at once give one message
// that names the folder and the system's reason, one log.txt line, no file
// and no "R". The folders: a plain file stands where the folder belongs,
// its drive is read-only, its drive has no inodes left, its drive is below
// the recordings' floor (a tmpfs in the test's private mount namespace), and
// without a mount: below the floor as the windows are told its space, and
// without inodes as every new file is refused (ENOSPC) when it is made.
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base_services/le_bytes.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/local_setup_services.h"
#include "frame/main_window/main_window.h"
#include "base_services/drive_space.h"
#include "live_view/live_view_fixture.h"
#include "local_setup/tmpfs_mount.h"
#include "recording_files/record_folder_check.h"
#include "session_test_util.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr int kChannels = 16;
constexpr std::uint64_t kMiB = 1 << 20;

struct FolderCase {
  const char* name;
  // Spoils the record folder `record` below the scratch folder `scratch`
  // (the tmpfs is mounted there when `drive_bytes` is not 0); false with
  // `why` when it cannot.
  std::uint64_t drive_bytes;
  const char* drive_options;
  std::function<bool(const std::string& record, ScopedTmpfs& drive, std::string* why)> spoil;
  // The reason the message gives, or its beginning.
  std::string reason;
  // The drive's space as the windows learn it; empty: the drive itself.
  DriveSpace::Measure space = {};
  // How a file is made in a folder; empty: the system's way.
  recording_files::FolderFileMaker make_file = {};
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

bool FillWith(const std::string& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<char> block(kMiB, 'x');
  for (std::uint64_t done = 0; done < bytes && out; done += kMiB) out.write(block.data(), kMiB);
  return static_cast<bool>(out);
}

std::vector<FolderCase> FolderCases() {
  return {
      {"a plain file where the folder belongs", 0, "",
       [](const std::string& record, ScopedTmpfs&, std::string*) {
         std::filesystem::path plain(record);
         plain = plain.parent_path();  // the record folder ends with '/'
         std::ofstream(plain) << "not a folder";
         return true;
       },
       std::strerror(ENOTDIR)},
      {"a read-only drive", 4 * kMiB, "",
       [](const std::string&, ScopedTmpfs& drive, std::string* why) { return drive.MakeReadOnly(why); },
       std::strerror(EROFS)},
      {"a drive without free inodes", 4 * kMiB, "nr_inodes=8",
       [](const std::string& record, ScopedTmpfs&, std::string* why) {
         std::filesystem::create_directories(record);
         for (int i = 0; i < 64; ++i)
           if (!std::ofstream(record + "f" + std::to_string(i))) return true;
         *why = "the drive's inodes never ran out";
         return false;
       },
       std::strerror(ENOSPC)},
      {"a drive below the recordings' floor", 40 * kMiB, "",
       [](const std::string& record, ScopedTmpfs&, std::string* why) {
         std::filesystem::create_directories(record);
         if (FillWith(std::filesystem::path(record).parent_path().parent_path() / "other.bin", 39 * kMiB))
           return true;
         *why = "the drive could not be filled";
         return false;
       },
       std::string(std::strerror(ENOSPC)) + " ("},
      {"a drive below the recordings' floor by its measured space", 0, "",
       [](const std::string& record, ScopedTmpfs&, std::string*) {
         std::filesystem::create_directories(record);
         return true;
       },
       std::string(std::strerror(ENOSPC)) + " (",
       // 1 MB free of 40 MB, below the floor of 2 MB, as on the tmpfs above.
       [](const std::string&) { return DiskSpace{1'000'000, 40'000'000}; }},
      {"a drive without free inodes by its refused files", 0, "",
       [](const std::string& record, ScopedTmpfs&, std::string*) {
         std::filesystem::create_directories(record);
         return true;
       },
       std::strerror(ENOSPC), {},
       // As the tmpfs above: the folders are there, a new file is not made.
       [](const std::string&) {
         errno = ENOSPC;
         return -1;
       }},
  };
}

class RecordFolder : public LiveViewTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  ScopedTmpfs drive_;
};

TEST_P(RecordFolder, SixteenWindowsGiveOneMessageAndOneLogLineNamingTheFolderAndWhy) {
  const FolderCase& c = GetParam();
  const std::string scratch = ScratchDir("record_folder") + "/drive";
  std::filesystem::create_directories(scratch);
  std::string why;
  if (c.drive_bytes != 0 && !drive_.Mount(scratch, c.drive_bytes, &why, c.drive_options)) GTEST_SKIP() << why;
  const std::string record = scratch + "/record/";

  DvrOptions options;
  options.channels = kChannels;
  StartDvr(options);
  WriteDeviceList("Hall");
  OpenMainWindow();
  le::SetText(dlg_->LocalSetup().LocalPaths().record, record);
  ASSERT_EQ(dlg_->GetRecordPath().toStdString(), record);
  Connect(kDvrId);
  dlg_->Directory().ReloadDeviceTree();
  dlg_->Grid().LayoutGrid(0, kChannels);
  for (int i = 0; i < kChannels; ++i) ASSERT_EQ(Show(i, DvrChannelKey(i)), 0) << i;
  for (int i = 0; i < kChannels; ++i) ASSERT_TRUE(WaitForPictures(i, 1)) << i;
  ASSERT_TRUE(c.spoil(record, drive_, &why)) << why;
  app_->Drives().SetMeasure(c.space);
  for (int i = 0; i < kChannels; ++i) Window(i)->SetFolderFileMaker(c.make_file);
  const std::vector<std::string> before = devices::test::FilesBelow(scratch);
  messages_.seen.clear();

  dlg_->OnRecordAll();

  ASSERT_EQ(messages_.seen.size(), 1u);
  const QString text = messages_.seen[0].text;
  const QString head = En("IDS_RECORD_CANNOT_CREATE") + "\n" + QString::fromStdString(record) + ": ";
  EXPECT_TRUE(text.startsWith(head + QString::fromStdString(c.reason))) << text.toStdString();
  EXPECT_EQ(text.count('\n'), 1) << "one line for the folder: " << text.toStdString();
  const std::string logged = "[" + En("IDS_RECORD_CANNOT_CREATE").toStdString() + "]{" + record + ": " +
                             text.section('\n', 1).section(": ", 1).toStdString() + "}";
  int lines = 0;
  for (const std::string& line : LogLines()) lines += line.find(logged) != std::string::npos;
  EXPECT_EQ(lines, 1) << logged;
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_FALSE(Window(i)->Title().endsWith("   R")) << i;
    EXPECT_FALSE(Window(i)->WritesRecordFile()) << i;
  }
  EXPECT_EQ(devices::test::FilesBelow(scratch), before) << "no recording file is made";
  dlg_->OnRecordAll();  // back to its first state
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordFolder, ::testing::ValuesIn(FolderCases()), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
}  // namespace palomer::test
