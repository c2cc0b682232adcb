// The playback window while the simulated DVR holds its answer to a call:
// the calendar, search, play and download starts show their busy texts and
// disabled buttons until the answer comes, a second play command or a device
// change is not taken meanwhile, and closing the window waits for the call.
#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/device_manager/index_tree_ctrl.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_search_pannel.h"
#include "playback_fixture.h"
#include "ui/file_list_ctrl.h"
#include "ui/style_button.h"

namespace palomer::playback::test {
namespace {

constexpr std::uint32_t kDownloadCommand = 7;
constexpr std::uint32_t kSearchCommand = 9;
constexpr std::uint32_t kCalendarCommand = 17;
constexpr std::uint32_t kPlaybackCommand = 29;

class PlaybackBusy : public PlaybackWindowTest {
 protected:
  CDlgSearchPannel* Panel() { return window_->Calendar(); }
  // A gate the DVR's next answer to `command` waits at.
  std::shared_ptr<dvrsim::ReplyGate> Hold(std::uint32_t command) {
    auto gate = std::make_shared<dvrsim::ReplyGate>();
    dvr_->ScriptReply(command, dvrsim::HeldBy(gate));
    return gate;
  }
  // Runs the window's thread until the device holds an answer at `gate`.
  bool Held(const std::shared_ptr<dvrsim::ReplyGate>& gate) {
    return WaitFor([&] { return gate->Held() >= 1; });
  }
  void Select(int row) {
    ASSERT_TRUE(WaitFor([&] { return Files()->List()->isEnabled(); }));
    QTreeWidgetItem* item = Files()->List()->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    Files()->List()->setCurrentItem(item);
    item->setSelected(true);
  }
};

TEST_F(PlaybackBusy, CalendarAndSearchShowTheirBusyStateUntilTheDeviceAnswers) {
  StartDvr();
  AddRecording(0, 6, {10, 0, 0}, 2);
  OpenWindow();
  SelectDevice();

  auto calendar = Hold(kCalendarCommand);
  Panel()->Calendar()->setSelectedDate(QDate(2024, 5, 6));
  ASSERT_TRUE(Held(calendar));
  EXPECT_FALSE(Panel()->RefreshButton()->isEnabled());
  EXPECT_TRUE(window_->Worker().Busy());
  EXPECT_FALSE(Panel()->IsBold(QDate(2024, 5, 6)));
  calendar->Open();
  Settle();
  EXPECT_TRUE(Panel()->RefreshButton()->isEnabled());
  EXPECT_TRUE(Panel()->IsBold(QDate(2024, 5, 6)));

  // A refresh asks the calendar, then searches the day; the search is held.
  auto search = Hold(kSearchCommand);
  Panel()->OnRefresh();
  ASSERT_TRUE(Held(search));
  EXPECT_EQ(Panel()->RefreshButton()->text(), "IDS_STRREFLASHING");
  EXPECT_FALSE(Panel()->RefreshButton()->isEnabled());
  EXPECT_EQ(Files()->SearchButton()->text(), "IDS_STRSEARCHING");
  EXPECT_FALSE(Files()->SearchButton()->isEnabled());
  EXPECT_TRUE(Files()->Searching());
  EXPECT_EQ(Files()->List()->topLevelItemCount(), 0);
  search->Open();
  ASSERT_TRUE(WaitFor([&] { return Files()->List()->topLevelItemCount() == 1; }));
  Settle();
  EXPECT_EQ(Panel()->RefreshButton()->text(), "IDS_STRREFLASH");
  EXPECT_TRUE(Panel()->RefreshButton()->isEnabled());
  EXPECT_EQ(Files()->SearchButton()->text(), "IDS_STRSEARCH");
  EXPECT_TRUE(Files()->SearchButton()->isEnabled());
  EXPECT_EQ(Requests(kSearchCommand).size(), 1u);
}

TEST_F(PlaybackBusy, PlayAndDownloadStartsWaitForTheDeviceAndClosingWaitsForTheCall) {
  StartDvr({.pace = false});
  AddRecording(0, 6, {10, 0, 0}, 3);
  AddRecording(1, 6, {10, 0, 0}, 3);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 2u);

  // A play start the device holds: a second play command is not taken.
  auto play = Hold(kPlaybackCommand);
  Select(0);
  Files()->PlaySelected();
  ASSERT_TRUE(Held(play));
  EXPECT_TRUE(Control()->Starting());
  EXPECT_EQ(Control()->Pane(0).play_command, 0);
  Select(1);
  Files()->PlaySelected();
  play->Open();
  ASSERT_TRUE(WaitFor([&] { return Control()->Pane(0).play_command == 1; }));
  Settle();
  EXPECT_EQ(Requests(kPlaybackCommand).size(), 1u);
  EXPECT_EQ(Files()->PlayingRow(), 0);
  Control()->StopAll();
  Settle();

  // A download start the device holds: Stop on the button, the calendar
  // off, and a device change refused.
  auto download = Hold(kDownloadCommand);
  Files()->SetChecked(1, true);
  Files()->OnDownload();
  ASSERT_TRUE(Held(download));
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRSTOP");
  EXPECT_FALSE(Panel()->Calendar()->isEnabled());
  window_->Tree()->setCurrentItem(window_->Tree()->topLevelItem(0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(SawMessage("IDS_PBBUSY"));
  EXPECT_NE(window_->Source(), nullptr);
  download->Open();
  ASSERT_TRUE(WaitFor([&] { return SawMessage("IDS_DOWNRESULT"); }, std::chrono::seconds(60)));
  EXPECT_TRUE(Panel()->Calendar()->isEnabled());
  EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string>{"R240506_100000_1.avi"});

  // Closing while the device holds a search: the window waits for the call
  // before it goes. The gate opens a moment after the close began, so a
  // window that did not wait would be gone before it opened.
  auto search = Hold(kSearchCommand);
  Files()->OnSearch();
  ASSERT_TRUE(Held(search));
  std::atomic<bool> closing{false}, opened{false};
  std::thread opener([&] {
    while (!closing.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    opened = true;
    search->Open();
  });
  closing = true;
  window_->close();
  window_.reset();
  EXPECT_TRUE(opened.load()) << "the window was gone before the device answered";
  opener.join();
  EXPECT_EQ(Requests(kSearchCommand).size(), 2u);
}

}  // namespace
}  // namespace palomer::playback::test
