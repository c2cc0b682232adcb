// The remote playback window with a simulated DVR: the device choice, the
// calendar's bold days and its requests, and the day's search with its
// filters, as the simulator logs them.
#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "base_services/size_text.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "dvr_sim.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_search_pannel.h"
#include "playback_fixture.h"
#include "ui/file_list_ctrl.h"
#include "ui/resource_images.h"
#include "ui/style_button.h"

namespace palomer::playback::test {
namespace {

constexpr std::uint32_t kCalendarCommand = 17;
constexpr std::uint32_t kSearchCommand = 9;
// Added to each field offset below, so that those offsets count from the start of the request's
// body.
constexpr std::size_t kBody = 20;

// Reads four bytes, lowest first, without a bounds check: the caller must know that at + 3 is
// inside the buffer. The top byte is widened to unsigned before the shift, because as a signed int
// a value of 0x80 or more would not fit after moving 24 bits.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST_F(PlaybackWindowTest, CalendarShowsTheDaysWithRecordingsAndAsksOncePerDay) {
  StartDvr();
  AddRecording(0, 6, {10, 0, 0}, 2);
  AddRecording(1, 20, {11, 0, 0}, 2);
  // A second recording on the 20th must not change the day mask, which has one bit per day.
  AddRecording(1, 20, {12, 0, 0}, 2);
  OpenWindow();
  SelectDevice();
  ASSERT_NE(window_->Source(), nullptr);
  CDlgSearchPannel* calendar = window_->Calendar();

  // The requests are counted from here, after the device was selected, so any that the selection
  // caused do not disturb the comparisons.
  const std::size_t before = Requests(kCalendarCommand).size();
  PickDay(6);
  const auto asked = Requests(kCalendarCommand);
  ASSERT_EQ(asked.size(), before + 1);
  const std::vector<std::uint8_t>& r = asked.back().bytes;
  EXPECT_EQ(r[kBody], 24) << "year - 2000";
  EXPECT_EQ(r[kBody + 1], 5) << "month";
  // The request names a month and no day; the bytes after the month must stay zero.
  for (std::size_t i = 2; i < 7; ++i) EXPECT_EQ(r[kBody + i], 0);
  // Day d is bit d - 1, so the 6th sets bit 5 and the 20th bit 19.
  EXPECT_EQ(calendar->DayMask(), (1u << 5) | (1u << 19));
  EXPECT_TRUE(calendar->IsBold(QDate(2024, 5, 6)));
  EXPECT_TRUE(calendar->IsBold(QDate(2024, 5, 20)));
  EXPECT_FALSE(calendar->IsBold(QDate(2024, 5, 7)));
  EXPECT_EQ(window_->Source()->GetPlaybackDate(), (Date{2024, 5, 6}));

  // The same day again asks nothing; another day asks again.
  calendar->Calendar()->setSelectedDate(QDate(2024, 5, 6));
  Settle();
  EXPECT_EQ(Requests(kCalendarCommand).size(), before + 1);
  PickDay(7);
  // The 7th is in the month already asked for, yet choosing it sends a new request: what counts is
  // the change of day, not of month.
  EXPECT_EQ(Requests(kCalendarCommand).size(), before + 2);

  // Refresh on a day without recordings empties the list without a search;
  // on a day with recordings it searches that day.
  calendar->OnRefresh();
  Settle();
  // The bold days already tell that the 7th has no recordings, so the refresh can answer without
  // asking the device.
  EXPECT_EQ(Requests(kSearchCommand).size(), 0u);
  EXPECT_EQ(window_->FileList()->List()->topLevelItemCount(), 0);
  EXPECT_TRUE(calendar->RefreshButton()->isEnabled());
  EXPECT_EQ(calendar->RefreshButton()->text(), "IDS_STRREFLASH");
  PickDay(20);
  calendar->OnRefresh();
  // The list was empty just before, so two rows can only come from this search.
  ASSERT_TRUE(WaitFor([&] { return window_->FileList()->List()->topLevelItemCount() == 2; }));
  Settle();
  ASSERT_EQ(Requests(kSearchCommand).size(), 1u);
  EXPECT_EQ(Requests(kSearchCommand).back().bytes[kBody + 10], 20) << "the day searched";
  EXPECT_EQ(calendar->RefreshButton()->text(), "IDS_STRREFLASH");
}

// A filter is checked at both ends: the numbers sent in the request, and the rows that the
// simulator returns for them. The type numbers of the request are not those of the recordings:
// choice 1, common, is sent as 2 and finds the recording added with type 0.
TEST_F(PlaybackWindowTest, SearchFiltersGiveTheRequestsAndRows) {
  StartDvr();
  // Types: 0 common, 1 motion, 2 alarm input.
  AddRecording(0, 6, {10, 0, 0}, 3, 0);
  AddRecording(1, 6, {11, 0, 0}, 3, 1);
  AddRecording(2, 6, {12, 0, 0}, 3, 2);
  OpenWindow();
  SelectDevice();
  ASSERT_NE(window_->Source(), nullptr);
  CDlgFileList* files = window_->FileList();
  const struct {
    int channel_choice, type_choice;
    std::uint32_t mask, type;
    int rows;
  } cases[] = {
      {4, 0, 0xFFFF, 1, 3},  // all channels, all types
      {0, 0, 0x0001, 1, 1},  // channel 1
      {2, 0, 0x0004, 1, 1},  // channel 3
      {4, 1, 0xFFFF, 2, 1},  // common
      {4, 2, 0xFFFF, 3, 1},  // motion
      {4, 3, 0xFFFF, 4, 1},  // alarm input
  };
  for (const auto& c : cases) {
    // Both filters are set in each round, since a choice left over from the round before would
    // narrow the search.
    files->ChooseChannel(c.channel_choice);
    files->ChooseType(c.type_choice);
    SearchDay(6);
    const auto sent = Requests(kSearchCommand).back().bytes;
    // In the body the type comes first, at offset 0, and the channel mask follows at offset 4.
    EXPECT_EQ(Le32(sent, kBody + 4), c.mask) << c.channel_choice << "/" << c.type_choice;
    EXPECT_EQ(Le32(sent, kBody), c.type) << c.channel_choice << "/" << c.type_choice;
    EXPECT_EQ(files->List()->topLevelItemCount(), c.rows) << c.channel_choice << "/" << c.type_choice;
  }
  // The last case left the alarm input filter on, which would show one row instead of three.
  files->ChooseChannel(4);
  files->ChooseType(0);
  SearchDay(6);
  ASSERT_EQ(files->Rows().size(), 3u);
  QTreeWidgetItem* first = files->List()->topLevelItem(0);
  EXPECT_EQ(first->text(CDlgFileList::kColTime), "10:00:00-10:00:03");
  EXPECT_EQ(first->text(CDlgFileList::kColChannel), "1");
  // The expected text is worked out from the row's own size, so the test does not depend on how
  // large the sample recording is.
  EXPECT_EQ(first->text(CDlgFileList::kColSize), 
            QString::fromStdString(palomer::SizeText(files->Rows()[0].size, palomer::SizeStyle::kShort)));
  EXPECT_EQ(files->List()->topLevelItem(2)->text(CDlgFileList::kColChannel), "3");
  EXPECT_EQ(files->SearchButton()->text(), "IDS_STRSEARCH");

  // A busy device (0x80F00003) gives "IDS_MSGPARASEND"; another refusal
  // says nothing; both leave the list empty.
  dvrsim::ReplyScript busy;
  // The status is little-endian at offset 4 of the reply: 03 00 F0 80 reads as 0x80F00003.
  busy.overwrite = {{4, 0x03}, {5, 0x00}, {6, 0xF0}, {7, 0x80}};
  dvr_->ScriptReply(kSearchCommand, busy);
  // Cleared so that a message from an earlier step cannot pass for the answer to this search.
  messages_.clear();
  SearchDay(6);
  EXPECT_TRUE(SawMessage("IDS_MSGPARASEND"));
  // The search before filled three rows, so an empty list shows that a refused search also removes
  // the old ones.
  EXPECT_EQ(files->List()->topLevelItemCount(), 0);
  dvr_->ScriptReply(kSearchCommand, dvrsim::Overwrite(4, 3));
  // Without this the busy message from the previous search would still be there and the check for
  // silence would fail.
  messages_.clear();
  SearchDay(6);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(files->List()->topLevelItemCount(), 0);
  EXPECT_EQ(files->SearchButton()->text(), "IDS_STRSEARCH");
}

// Two ways to end up without a source: a DVR that is refused with a message as soon as it is
// selected, and a tree item that is not a device.
TEST_F(PlaybackWindowTest, ADvrWithoutThePlaybackRightAndItemsThatAreNoDevice) {
  StartDvr({.capability = 0x1B});
  OpenWindow();
  SelectDevice();
  EXPECT_TRUE(SawMessage("IDS_MSGPERMISSIONDENIED"));
  EXPECT_EQ(window_->Source(), nullptr);
  EXPECT_EQ(Requests(kCalendarCommand).size(), 0u) << "nothing is asked of the refused device";
  // The area item leaves the window without a device.
  window_->Tree()->setCurrentItem(window_->Tree()->topLevelItem(0));
  Settle();
  EXPECT_EQ(window_->Source(), nullptr);
  EXPECT_EQ(window_->FileList()->List()->topLevelItemCount(), 0);
}

// Compares pixels of the drawn panel with the border pictures themselves, so a picture that is
// missing, shifted or swapped with another shows up as a wrong colour.
TEST_F(PlaybackWindowTest, CalendarPanelDrawsItsBorderPictures) {
  StartDvr();
  OpenWindow();
  CDlgSearchPannel* panel = window_->Calendar();
  const QImage shown = panel->grab().toImage();
  const int w = shown.width(), h = shown.height();
  // QRect's bottom() is the last row inside the rectangle, so one more gives the first row below
  // the calendar.
  const int calendar_end = panel->Calendar()->geometry().bottom() + 1;
  const int button_top = panel->RefreshButton()->geometry().top();
  // The lower right sample is taken 10 rows below the button's top and must lie beneath the
  // calendar, or it would land in the stretch of the upper right picture.
  ASSERT_LT(calendar_end, button_top + 10);
  // Each picture's columns, at the left edge (587), at the right beside the
  // calendar (589) and at the right beside the refresh button (591).
  const struct {
    int bitmap;
    int x0, y;
  } places[] = {
      {CDlgSearchPannel::kLeftBorderBitmap, 0, h / 2},
      {CDlgSearchPannel::kRightBorderBitmap, w - 4, calendar_end / 2},
      {CDlgSearchPannel::kLowerRightBorderBitmap, w - 4, button_top + 10},
  };
  for (const auto& place : places) {
    const QImage picture = palomer::ui::LoadBitmapResource(place.bitmap).convertToFormat(QImage::Format_RGB32);
    // The width must be 4 before the loop reads four columns, and the right-hand samples start at
    // w - 4 for the same reason. Only row 0 of the picture is compared, so each of its columns is
    // expected to keep one colour down the border.
    ASSERT_EQ(picture.width(), 4) << place.bitmap;
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(shown.pixelColor(place.x0 + x, place.y).rgb(), picture.pixelColor(x, 0).rgb())
          << place.bitmap << " column " << x;
  }
}

}  // namespace
}  // namespace palomer::playback::test
