// Four channels of a simulated DVR recording onto a drive whose flushes to
// the disk are held (a stand-in drive, watched_drive.h), as on a slow or
// busy drive. Record off returns at once: the files finish off the window's
// thread, all four side by side, each keeping its temporary index until
// the drive lets its flush go, and are whole then. Closing the program
// saves the window assignment in list.dat before anything waits for the
// drive, and finishes the recordings side by side as well.
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_file.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/local_setup_services.h"
#include "devices/device_session.h"
#include "devices/dvr_session.h"
#include "finished_layout_check.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"
#include "recording_checks.h"
#include "recording_window_fixture.h"
#include "recording_files/finishing_files.h"
#include "support/fixtures.h"
#include "watched_drive.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
constexpr int kChannels = 4;

class RecordStopSyncTest : public RecordingWindowTest {
 protected:
  // Four windows show and record the DVR's channels onto drive_; returns
  // their files once each holds some of the stream.
  std::set<std::string> RecordFourChannels(const char* name) {
    OpenOnADvr(kChannels);
    UseRecordFolder(ScratchDir(name) + "/record/");
    ShowEveryChannel();
    if (!HasFatalFailure()) RecordEveryChannel(&drive_);
    return std::set<std::string>(files_.begin(), files_.end());
  }
  static bool HasSideIndex(const std::string& path) { return std::filesystem::exists(path + ".indx"); }
  static void ExpectWhole(const std::set<std::string>& files) {
    for (const std::string& path : files) {
      EXPECT_FALSE(HasSideIndex(path)) << path;
      EXPECT_EQ(recording_files::test::CheckFinishedLayout(ReadFileBytes(path)), "") << path;
    }
  }
  // Whether list.dat holds the four windows' channels.
  bool ListHoldsTheAssignment() const {
    DeviceLists saved;
    if (!LoadDeviceList(folders_.data + "list.dat", &saved)) return false;
    for (int i = 0; i < kChannels; ++i)
      if (saved.windows[static_cast<std::size_t>(i)].channel_id != DvrChannelKey(i)) return false;
    return true;
  }

  WatchedDrive drive_;
};

TEST_F(RecordStopSyncTest, RecordOffReturnsAtOnceAndTheFilesFinishSideBySideWhenTheDriveLetsThem) {
  const std::set<std::string> files = RecordFourChannels("record_stop_sync");
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kChannels));
  drive_.HoldSyncs();
  for (int i = 0; i < kChannels; ++i) {
    const std::string path = Device(kDvrId)->session->RecordFilePath(i);
    Window(i)->StopRecord();
    // Returned while the file's flush cannot have taken place.
    ASSERT_TRUE(HasSideIndex(path)) << "Record off waited for the flush of " << path;
  }
  EXPECT_EQ(TitlesWithR(), 0);
  ASSERT_TRUE(WaitFor([&] { return drive_.SyncsWaiting() == kChannels; }, 20s))
      << drive_.SyncsWaiting() << " flushes waiting at once";
  for (const std::string& path : files) EXPECT_TRUE(HasSideIndex(path)) << path;

  drive_.ReleaseSyncs();
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(20s));
  ExpectWhole(files);
}

TEST_F(RecordStopSyncTest, ClosingSavesTheAssignmentFirstAndFinishesTheRecordingsSideBySide) {
  const std::set<std::string> files = RecordFourChannels("record_stop_sync_close");
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kChannels));
  ASSERT_FALSE(ListHoldsTheAssignment());
  drive_.HoldSyncs();
  // While the window's thread closes, the drive lets the flushes go once
  // all four wait and list.dat (saved off the window's thread, beside
  // them) holds the assignment, and notes whether it came to hold it while
  // they waited.
  std::atomic<bool> all_waited{false}, saved_first{false};
  std::thread drive([&] {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until && !all_waited;) {
      all_waited = drive_.SyncsWaiting() == kChannels;
      std::this_thread::sleep_for(5ms);
    }
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until && all_waited && !saved_first;) {
      saved_first = ListHoldsTheAssignment();
      std::this_thread::sleep_for(5ms);
    }
    drive_.ReleaseSyncs();
  });
  dlg_->OnClose();
  drive.join();
  EXPECT_TRUE(all_waited) << "the recordings were not finished side by side";
  EXPECT_TRUE(saved_first) << "list.dat was saved only after the recordings' flushes";
  EXPECT_TRUE(ListHoldsTheAssignment());
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(20s));
  ExpectWhole(files);
}

}  // namespace
}  // namespace palomer::test
