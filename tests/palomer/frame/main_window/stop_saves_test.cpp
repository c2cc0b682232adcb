// A stop's saves of list.dat at the open-file limit: the first save of the
// wall, given as the stop begins, fails for want of a descriptor while a
// window still holds them, and the stop's later save writes the file. A
// save tried again is told only by its last outcome: nothing of a loss
// when the later save wrote the file; the failure, once, when it did not.
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "base_services/data_folder_saves.h"
#include "core/device_tree/device_list_file.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"
#include "support/descriptors_taken.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

class StopSaves : public LiveViewTest {
 protected:
  // The wall of this run: the DVR's first channel in the first window.
  void ShowTheWall() {
    StartDvr();
    WriteDeviceList();
    OpenMainWindow();
    Connect(kDvrId);
    ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
    ASSERT_FALSE(ListHoldsTheWall());
  }
  bool ListHoldsTheWall() const {
    DeviceLists saved;
    return LoadDeviceList(folders_.data + "list.dat", &saved) && saved.windows[0].channel_id == DvrChannelKey(0);
  }
  // The stop's first save of the wall with every descriptor taken: it has
  // failed once this returns. With `given_back`, they are free again as
  // the window closes.
  void StopWithTheFirstSaveFailing(bool given_back) {
    {
      DescriptorsTaken taken;
      ASSERT_TRUE(taken.taken());
      dlg_->SaveTheWallFirst();
      ASSERT_TRUE(app_->Saves()->WaitUntil(DataFolderSaves::Clock::now() + 30s));
      app_->Saves()->DeliverResults();
      if (!given_back) {
        dlg_->OnClose();
        return;
      }
    }
    dlg_->OnClose();
  }
  int LostLines() {
    int n = 0;
    for (const std::string& line : LogLines()) n += line.find("could not be saved") != std::string::npos;
    return n;
  }
};

TEST_F(StopSaves, AFailedSaveOfTheWallThatTheStopWritesAfterwardsIsNotTold) {
  ASSERT_NO_FATAL_FAILURE(ShowTheWall());
  ASSERT_NO_FATAL_FAILURE(StopWithTheFirstSaveFailing(true));
  EXPECT_TRUE(ListHoldsTheWall());
  EXPECT_EQ(LostLines(), 0);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(StopSaves, AFailedSaveOfTheWallThatNothingWritesAfterwardsIsToldOnce) {
  ASSERT_NO_FATAL_FAILURE(ShowTheWall());
  ASSERT_NO_FATAL_FAILURE(StopWithTheFirstSaveFailing(false));
  EXPECT_FALSE(ListHoldsTheWall());
  EXPECT_EQ(LostLines(), 1);
}

}  // namespace
}  // namespace palomer::test
