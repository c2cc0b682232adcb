// Recording into a record folder that takes no file, as the operator sees
// it: sixteen windows of a DVR told to record all at once give one message
// that names the folder and the system's reason, one log.txt line, no file
// and no "R". A folder that cannot be written leaves the recordings waiting
// for it (the message says so, the record button stays on to stop them);
// a drive below the recordings' floor starts none (the button stays off).
// The folders: a plain file stands where the folder belongs,
// its drive is read-only, its drive has no inodes left, its drive is below
// the recordings' floor (a tmpfs in the test's private mount namespace), and
// without a mount: below the floor as the windows are told its space, and
// without inodes as every new file is refused (ENOSPC) when it is made.
// Then a folder that becomes writable: the waiting recordings begin, told
// once.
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
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "core/record_drives/record_drives.h"
#include "core/alarms/notice_dlg.h"
#include "frame/main_window/main_window.h"
#include "ui/colour_button.h"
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
  // The recordings wait for the folder (it cannot be written), rather than
  // not starting (a drive below the floor).
  bool waits = true;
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
       std::string(std::strerror(ENOSPC)) + " (", {}, {}, false},
      {"a drive below the recordings' floor by its measured space", 0, "",
       [](const std::string& record, ScopedTmpfs&, std::string*) {
         std::filesystem::create_directories(record);
         return true;
       },
       std::string(std::strerror(ENOSPC)) + " (",
       // 1 MB free of 40 MB, below the floor of 2 MB, as on the tmpfs above.
       [](const std::string&) { return DiskSpace{1'000'000, 40'000'000}; }, {}, false},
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

// The main window with the channels of one device (the DVR's first
// `channels`, keyed by `key_of`) shown in the first windows, each with a
// picture, recording below `record`.
class RecordFolderTest : public LiveViewTest {
 protected:
  void ShowChannels(int device_id, int channels, int (*key_of)(int), const std::string& record) {
    WriteDeviceList("Hall");
    OpenMainWindow();
    le::SetText(dlg_->LocalSetup().LocalPaths().record, record);
    ASSERT_EQ(dlg_->GetRecordPath().toStdString(), record);
    Connect(device_id);
    dlg_->Directory().ReloadDeviceTree();
    dlg_->Grid().LayoutGrid(0, channels);
    for (int i = 0; i < channels; ++i) ASSERT_EQ(Show(i, key_of(i)), 0) << i;
    for (int i = 0; i < channels; ++i) ASSERT_TRUE(WaitForPictures(i, 1)) << i;
  }
  void ShowDvrChannels(int channels, const std::string& record) {
    DvrOptions options;
    options.channels = channels;
    StartDvr(options);
    ShowChannels(kDvrId, channels, &DvrChannelKey, record);
  }
  // The tooltip of the toolbar's record button.
  QString RecordButtonText() {
    auto* button = qobject_cast<CButtonST*>(dlg_->Control(CBrenvikDlg::kBtnRecord));
    return button ? button->TooltipText() : QString();
  }
  int LogLinesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& line : LogLines()) n += line.find(text) != std::string::npos;
    return n;
  }
};

class RecordFolder : public RecordFolderTest, public ::testing::WithParamInterface<FolderCase> {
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

  ASSERT_NO_FATAL_FAILURE(ShowDvrChannels(kChannels, record));
  ASSERT_TRUE(c.spoil(record, drive_, &why)) << why;
  app_->Drives().SetMeasure(c.space);
  for (int i = 0; i < kChannels; ++i) Window(i)->SetFolderFileMaker(c.make_file);
  const std::vector<std::string> before = devices::test::FilesBelow(scratch);
  messages_.seen.clear();

  dlg_->OnRecordAll();

  ASSERT_EQ(messages_.seen.size(), 1u);
  const QString text = messages_.seen[0].text;
  const char* key = c.waits ? "IDS_RECORD_WAITS_FOR_FOLDER" : "IDS_RECORD_CANNOT_CREATE";
  const QString head = En(key) + "\n" + QString::fromStdString(record) + ": ";
  EXPECT_TRUE(text.startsWith(head + QString::fromStdString(c.reason))) << text.toStdString();
  EXPECT_EQ(text.count('\n'), 1) << "one line for the folder: " << text.toStdString();
  const std::string logged = "[" + En(key).toStdString() + "]{" + record + ": " +
                             text.section('\n', 1).section(": ", 1).toStdString() + "}";
  int lines = 0;
  for (const std::string& line : LogLines()) lines += line.find(logged) != std::string::npos;
  EXPECT_EQ(lines, 1) << logged;
  for (int i = 0; i < kChannels; ++i) {
    EXPECT_FALSE(Window(i)->Title().endsWith("   R")) << i;
    EXPECT_FALSE(Window(i)->WritesRecordFile()) << i;
    EXPECT_EQ(Window(i)->IsRecording(), c.waits) << i;
  }
  const char* next_press = c.waits ? "IDS_MENU_VIDEO_LOCALRECORD_STOP" : "IDS_MENU_VIDEO_LOCALRECORD";
  EXPECT_EQ(RecordButtonText(), En(next_press)) << "the button says what the next press does";
  EXPECT_EQ(devices::test::FilesBelow(scratch), before) << "no recording file is made";
  if (c.waits) dlg_->OnRecordAll();  // stops the waiting recordings
  for (int i = 0; i < kChannels; ++i) EXPECT_FALSE(Window(i)->IsRecording()) << i;
}

// The recordings of a DVR's channels and of a camera's.
struct WaitCase {
  const char* name;
  bool dvr;
  int shown;  // channels shown and recorded
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class RecordFolderWait : public RecordFolderTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  // The pictures the recording of window `index` wrote.
  int RecordedPictures(int index) {
    const WaitCase& c = GetParam();
    DeviceSession* session = Device(c.dvr ? kDvrId : kCameraId)->session;
    if (c.dvr) return session->AsDvr()->RecordedPictures(index);
    return session->AsCamera()->Stream(index).RecordedPictures();
  }
};

// Record pressed while a plain file stands where the record folder belongs
// (no folder can be made there, whoever runs the test): one message says
// that the recordings wait for the folder, and the button stays on to stop
// them. A try while the folder still cannot be made begins nothing and
// says nothing more. Once the file is gone, the next try (after the
// growing wait, on the test's clock) begins every recording, told once by a
// notice line and a log line and by no other box; Record again stops them
// with their files finished.
TEST_P(RecordFolderWait, RecordingsWaitingForAnUnwritableFolderBeginOnceItCanBeWrittenToldOnce) {
  const WaitCase& c = GetParam();
  const std::string scratch = ScratchDir("record_folder_back");
  const std::string record = scratch + "/record/";
  if (c.dvr) {
    ASSERT_NO_FATAL_FAILURE(ShowDvrChannels(c.shown, record));
  } else {
    StartCamera();
    ASSERT_NO_FATAL_FAILURE(ShowChannels(kCameraId, c.shown, &CameraChannelKey, record));
  }
  std::filesystem::remove_all(scratch + "/record");
  std::ofstream(scratch + "/record") << "not a folder";
  RecordDrives& drives = dlg_->RecordDrives();
  WriteFaultRetry::Clock::time_point now = WriteFaultRetry::Clock::now();
  drives.SetRetryClock([&now] { return now; });
  messages_.seen.clear();

  dlg_->OnRecordAll();
  ASSERT_EQ(messages_.seen.size(), 1u);
  const QString head = En("IDS_RECORD_WAITS_FOR_FOLDER") + "\n" + QString::fromStdString(record) + ": " +
                       QString::fromUtf8(std::strerror(ENOTDIR));
  EXPECT_EQ(messages_.seen[0].text, head);
  EXPECT_EQ(RecordButtonText(), En("IDS_MENU_VIDEO_LOCALRECORD_STOP"));
  ASSERT_TRUE(WaitFor([&] { return drives.RecordingsWaitingOnWriteFault() == c.shown; }));

  // The first try, the folder still a file.
  now += WriteFaultRetry::kFirstWait;
  ASSERT_TRUE(WaitFor([&] { return drives.WriteRetryWait(record) == 2 * WriteFaultRetry::kFirstWait; }));
  for (int i = 0; i < c.shown; ++i) {
    EXPECT_TRUE(Window(i)->IsRecording()) << i;
    EXPECT_FALSE(Window(i)->WritesRecordFile()) << i;
  }

  std::filesystem::remove(scratch + "/record");
  now += 2 * WriteFaultRetry::kFirstWait;
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 0; i < c.shown; ++i)
      if (!Window(i)->WritesRecordFile() || !Window(i)->Title().endsWith("   R")) return false;
    return true;
  }));
  const std::string begun_log = "[" + En("IDS_RECORD_RESUMED").toStdString() + "]{" + record + "}";
  ASSERT_TRUE(WaitFor([&] { return LogLinesWith(begun_log) > 0; }));
  // Pictures reach every file (the first from a key picture on).
  for (int i = 0; i < c.shown; ++i) ASSERT_TRUE(WaitFor([&] { return RecordedPictures(i) > 0; })) << i;
  EXPECT_EQ(LogLinesWith(begun_log), 1);
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  const QString begun = En("IDS_MSGRECORDBEGUN").arg(QString::fromStdString(record));
  const QStringList notices = dlg_->NoticeWindow()->Lines();
  EXPECT_EQ(notices.filter(begun).size(), 1) << notices.join('\n').toStdString();
  EXPECT_EQ(messages_.seen.size(), 1u) << "a second box: " << messages_.seen.back().text.toStdString();
  EXPECT_EQ(RecordButtonText(), En("IDS_MENU_VIDEO_LOCALRECORD_STOP"));

  dlg_->OnRecordAll();
  EXPECT_EQ(RecordButtonText(), En("IDS_MENU_VIDEO_LOCALRECORD"));
  int recordings = 0;
  for (const std::string& file : devices::test::FilesBelow(record)) {
    EXPECT_FALSE(file.ends_with(".indx")) << file << ": left unfinished";
    recordings += file.ends_with(".avi");
  }
  EXPECT_EQ(recordings, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Devices, RecordFolderWait,
                         ::testing::Values(WaitCase{"four channels of a DVR", true, 4},
                                           WaitCase{"a camera", false, 1}),
                         [](const auto& info) { return std::string(info.param.dvr ? "Dvr" : "Camera"); });

INSTANTIATE_TEST_SUITE_P(Cases, RecordFolder, ::testing::ValuesIn(FolderCases()), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
}  // namespace palomer::test
