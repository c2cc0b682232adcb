// The record schedule page over a small device list: drags paint the
// schedule bytes of the selected channel (a drag from a header paints
// nothing), day and channel copies, Save into the channel entries, list.dat
// (one message for a list that cannot be saved) and the tree's pictures,
// and Start and Stop with the controls they lock.
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "../gui/tree_fixture.h"
#include "core/device_tree/device_list_directory.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_tree_base.h"
#include "core/local_setup/rec_schedule_page.h"
#include "local_setup_fixture.h"
#include "ui/grid_ctrl.h"

namespace palomer::test {
namespace {

using Page = CDlgLocalSetup_Rec;

class RecSchedulePageTest : public LocalSetupTest {
 protected:
  void SetUp() override {
    LocalSetupTest::SetUp();
    TreeFixtureLists(&directory_.lists);
    page_ = std::make_unique<Page>(*op_, directory_, host_);
    page_->resize(800, 520);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
  }
  _ChnlInfo* Channel(int id) { return directory_.FindChannelByKey(id); }
  void Select(int channel_id) {
    QTreeWidgetItem* item = page_->Tree()->FindItem(kItemChannel, channel_id);
    ASSERT_NE(item, nullptr) << channel_id;
    page_->Tree()->setCurrentItem(item);
  }
  // A drag of the mouse from cell (r1, c1) to cell (r2, c2).
  void Drag(int r1, int c1, int r2, int c2) {
    CGridCtrl* g = page_->Grid();
    QWidget* view = g->viewport();
    const QPoint from = g->visualItemRect(g->item(r1, c1)).center();
    const QPoint to = g->visualItemRect(g->item(r2, c2)).center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    g->clearSelection();
  }
  QComboBox* Combo(int id) { return page_->ControlAs<QComboBox>(id); }
  QPushButton* Button(int id) { return page_->ControlAs<QPushButton>(id); }
  int Marked(int index) {
    int n = 0;
    for (auto b : page_->Working(index)) n += b;
    return n;
  }

  std::unique_ptr<Page> page_;
};

TEST_F(RecSchedulePageTest, DragsPaintTheSelectedChannelsBytes) {
  EXPECT_FALSE(Button(Page::kSave)->isEnabled());
  EXPECT_EQ(page_->PaintMode(), 0);
  Select(101);  // the second channel of "Gate"
  EXPECT_EQ(page_->ChannelCount(), 4);
  EXPECT_EQ(page_->CurrentChannel(), 1);
  EXPECT_TRUE(Button(Page::kSave)->isEnabled());
  QTest::mouseClick(page_->Control(Page::kRadioRecord), Qt::LeftButton);
  EXPECT_EQ(page_->PaintMode(), 1);

  struct Case {
    int r1, c1, r2, c2;
    int marked;  // bytes set afterwards
  };
  const Case cases[] = {
      {0, 3, 3, 5, 0},   // from the hour header: nothing
      {2, 0, 3, 5, 0},   // from the day header: nothing
      {0, 0, 7, 24, 0},  // from the corner: nothing
      {2, 3, 3, 5, 6},   // Monday and Tuesday, 02:00-04:59
      {7, 24, 7, 24, 7},
      {1, 1, 0, 0, 8},   // into the headers: only cell (1, 1)
  };
  for (const Case& c : cases) {
    Drag(c.r1, c.c1, c.r2, c.c2);
    EXPECT_EQ(Marked(1), c.marked) << c.r1 << "," << c.c1;
  }
  const auto& week = page_->Working(1);
  EXPECT_EQ(week[(2 - 1) * 24 + (3 - 1)], 1);
  EXPECT_EQ(week[(3 - 1) * 24 + (5 - 1)], 1);
  EXPECT_EQ(week[167], 1);
  EXPECT_EQ(week[0], 1);
  EXPECT_EQ(page_->Grid()->GetItemBkColour(7, 24), Page::kRecordColour);
  EXPECT_EQ(Marked(0), 0) << "other channels keep theirs";
  // Paint mode 0 clears.
  QTest::mouseClick(page_->Control(Page::kRadioNone), Qt::LeftButton);
  Drag(2, 3, 3, 5);
  EXPECT_EQ(Marked(1), 2);
  EXPECT_EQ(page_->Grid()->GetItemBkColour(2, 3), Page::kIdleColour);
  // Another channel of the device reloads the unsaved week from its entry.
  Select(100);
  Select(101);
  EXPECT_EQ(Marked(1), 0);
}

TEST_F(RecSchedulePageTest, CopiesDaysAndChannels) {
  Select(100);
  QTest::mouseClick(page_->Control(Page::kRadioRecord), Qt::LeftButton);
  Drag(1, 1, 1, 4);  // Sunday 00-03
  Drag(2, 10, 2, 10);  // Monday 09
  struct DayCase {
    int source, target;
    bool enabled;
    std::vector<int> sunday_copies;  // days that now hold Sunday's hours
  };
  const DayCase days[] = {
      {0, 1, false, {}},                   // Sunday onto itself: refused
      {0, 3, true, {2}},                   // Sunday -> Tuesday
      {0, 0, true, {1, 2, 3, 4, 5, 6}},    // "IDS_STREVERYDAY"
  };
  for (const DayCase& c : days) {
    Combo(Page::kSourceDay)->setCurrentIndex(c.source);
    Combo(Page::kTargetDay)->setCurrentIndex(c.target);
    EXPECT_EQ(Button(Page::kCopyDay)->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    QTest::mouseClick(Button(Page::kCopyDay), Qt::LeftButton);
    for (int d : c.sunday_copies) {
      for (int h = 0; h < 24; ++h) EXPECT_EQ(page_->Working(0)[d * 24 + h], h < 4 ? 1 : 0) << d << " " << h;
      EXPECT_EQ(page_->Grid()->GetItemBkColour(d + 1, 1), Page::kRecordColour);
    }
  }
  EXPECT_EQ(Combo(Page::kTargetChannel)->count(), 5);  // all, CH1..CH4
  struct ChannelCase {
    int target;
    bool enabled;
    std::vector<int> copies;
  };
  const ChannelCase channels[] = {{1, false, {}}, {3, true, {2}}, {0, true, {1, 2, 3}}};
  for (const ChannelCase& c : channels) {
    Combo(Page::kTargetChannel)->setCurrentIndex(c.target);
    EXPECT_EQ(Button(Page::kCopyChannel)->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    QTest::mouseClick(Button(Page::kCopyChannel), Qt::LeftButton);
    for (int i : c.copies) EXPECT_EQ(page_->Working(i), page_->Working(0)) << i;
  }

  // A device with one channel: "all channels" and CH1; copying changes nothing.
  Select(110);
  EXPECT_EQ(page_->ChannelCount(), 1);
  ASSERT_EQ(Combo(Page::kTargetChannel)->count(), 2);
  EXPECT_EQ(Combo(Page::kTargetChannel)->itemText(1), "CH1");
  const auto before = page_->Working(0);
  Combo(Page::kTargetChannel)->setCurrentIndex(0);
  QTest::mouseClick(Button(Page::kCopyChannel), Qt::LeftButton);
  EXPECT_EQ(page_->Working(0), before);
}

TEST_F(RecSchedulePageTest, SaveSetsFlagsPicturesAndListDat) {
  Select(102);
  QTest::mouseClick(page_->Control(Page::kRadioRecord), Qt::LeftButton);
  Drag(1, 1, 1, 1);
  QTest::mouseClick(Button(Page::kSave), Qt::LeftButton);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(host_.list_saves, 1);
  EXPECT_EQ(Channel(102)->schedule_flag, 1);
  EXPECT_EQ(Channel(102)->schedule[0], 1);
  EXPECT_EQ(Channel(101)->schedule_flag, 0);
  QTreeWidgetItem* item = page_->Tree()->FindItem(kItemChannel, 102);
  EXPECT_EQ(DeviceTreeBase::ItemImage(item), kImageChannelLive);
  // Cleared and saved again: flag 0, picture 1.
  QTest::mouseClick(page_->Control(Page::kRadioNone), Qt::LeftButton);
  Drag(1, 1, 1, 1);
  QTest::mouseClick(Button(Page::kSave), Qt::LeftButton);
  EXPECT_EQ(Channel(102)->schedule_flag, 0);
  EXPECT_EQ(DeviceTreeBase::ItemImage(item), kImageChannelIdle);
  EXPECT_EQ(host_.list_saves, 2);
}

// The program's current folder, where list.dat is saved by its bare name,
// is `folder` while the object lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(was_); }

 private:
  std::filesystem::path was_;
};

// Save with a list.dat that cannot be written, saved as the program saves
// it: the list's own report (a message box the first time, the notice
// window each time) is the one answer to the click, and the page adds no
// second box; once the file can be written, Save says so.
TEST_F(RecSchedulePageTest, AListThatCannotBeSavedGivesOneMessageForOneFailure) {
  const InFolder data(data_);
  DeviceListDirectory list;
  list.Load(*op_, page_.get());
  std::vector<QString> notices;
  list.SetCalls({{}, {}, [&notices](const QString& line) { notices.push_back(line); }});
  host_.save_list = [&list] { return list.Save(); };
  // A folder where the list's temporary file goes: no one may write it.
  const std::string blocker = data_ + "list.dat.tmp";
  std::filesystem::create_directories(blocker + "/keep");

  const QString told = QStringLiteral("IDS_MSGFILENOTSAVED\nIDS_MSGFILESAVERETRY");
  Select(102);
  QTest::mouseClick(page_->Control(Page::kRadioRecord), Qt::LeftButton);
  Drag(1, 1, 1, 1);
  QTest::mouseClick(Button(Page::kSave), Qt::LeftButton);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{told});
  EXPECT_EQ(notices.size(), 1u);
  boxes_.Clear();
  QTest::mouseClick(Button(Page::kSave), Qt::LeftButton);
  EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts().front().toStdString();
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_EQ(Channel(102)->schedule_flag, 1) << "kept for the run";

  std::filesystem::remove_all(blocker);
  QTest::mouseClick(Button(Page::kSave), Qt::LeftButton);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_TRUE(std::filesystem::exists(data_ + "list.dat"));
  EXPECT_EQ(host_.list_saves, 3);
}

TEST_F(RecSchedulePageTest, StartAndStopLockTheControls) {
  Select(100);
  host_.schedule_allowed = false;  // no saved flags
  QTest::mouseClick(Button(Page::kStart), Qt::LeftButton);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_NOLOCALRECORDSCHEDULE"});
  EXPECT_TRUE(Button(Page::kStart)->isEnabled());
  EXPECT_FALSE(Button(Page::kStop)->isEnabled());

  host_.schedule_allowed = true;
  QTest::mouseClick(Button(Page::kStart), Qt::LeftButton);
  EXPECT_FALSE(Button(Page::kStart)->isEnabled());
  EXPECT_TRUE(Button(Page::kStop)->isEnabled());
  for (int id : {Page::kGrid, Page::kRadioRecord, Page::kRadioNone, Page::kSourceDay, Page::kTargetDay,
                 Page::kTargetChannel, Page::kCopyDay, Page::kCopyChannel, Page::kSave})
    EXPECT_FALSE(page_->Control(id)->isEnabled()) << id;
  EXPECT_TRUE(page_->Tree()->isEnabled());
  Select(101);
  EXPECT_FALSE(Button(Page::kSave)->isEnabled());
  // A page opened while the schedule runs shows it running.
  Page again(*op_, directory_, host_);
  EXPECT_FALSE(again.Control(Page::kStart)->isEnabled());
  EXPECT_TRUE(again.Control(Page::kStop)->isEnabled());

  QTest::mouseClick(Button(Page::kStop), Qt::LeftButton);
  EXPECT_EQ(host_.schedule_stops, 1);
  EXPECT_TRUE(Button(Page::kStart)->isEnabled());
  EXPECT_TRUE(page_->Control(Page::kGrid)->isEnabled());
  EXPECT_TRUE(Button(Page::kSave)->isEnabled());
}

}  // namespace
}  // namespace palomer::test
