// The local setup window: which tabs an operator sees by rights, in which
// order and which is current; its caption, close button and colour; a
// picture of every tab kept for a person; and its test probe report.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

#include "core/local_setup/dlg_local_setup.h"
#include "../gui/tree_fixture.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_tree_base.h"
#include "core/local_setup/path_page.h"
#include "core/local_setup/rec_schedule_page.h"
#include "local_setup_fixture.h"

namespace palomer::test {
namespace {

class LocalSetupWindowTest : public LocalSetupTest {};

TEST_F(LocalSetupWindowTest, TabsFollowTheOperatorsRights) {
  struct Case {
    int rights;
    std::vector<QString> tabs;
  };
  const Case cases[] = {
      {0x40, {"IDS_STRSAVESUCCESS"}},
      {0x80, {"IDS_LOCALRECORD"}},
      {0x300, {"IDS_USERMGR", "IDS_ALARMSCALE"}},
      {0x200, {"IDS_ALARMSCALE"}},
      {0x2FF, {"IDS_STRSAVESUCCESS", "IDS_LOCALRECORD", "IDS_ALARMSCALE"}},
      {0x3FF, {"IDS_STRSAVESUCCESS", "IDS_LOCALRECORD", "IDS_USERMGR", "IDS_ALARMSCALE"}},
      {0x1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    op_->SetRights(c.rights);
    CDlgLocalSetup dlg(*op_, directory_, host_);
    EXPECT_EQ(dlg.TabTitles(), c.tabs);
    if (!c.tabs.empty()) {
      EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
      EXPECT_EQ(dlg.CurrentPage(), dlg.Tabs()->widget(0));
    }
  }
}

TEST_F(LocalSetupWindowTest, CaptionButtonAndColour) {
  TreeFixtureLists(&directory_.lists);
  // Channel 100 records on weekday mornings.
  _ChnlInfo* channel = directory_.FindChannelByKey(100);
  for (int d = 1; d <= 5; ++d)
    for (int h = 6; h < 12; ++h) channel->schedule[d * 24 + h] = 1;
  channel->schedule_flag = 1;
  CDlgLocalSetup dlg(*op_, directory_, host_);
  if (auto* rec = dlg.FindPage<CDlgLocalSetup_Rec>())
    rec->Tree()->setCurrentItem(rec->Tree()->FindItem(kItemChannel, 100));
  EXPECT_EQ(dlg.windowTitle(), "IDS_LOCALSETTING");
  EXPECT_EQ(dlg.CloseButton()->text(), "IDS_BTN_CLOSE");
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QImage image = dlg.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(2, image.height() - 2)), QColor(98, 96, 141));
  ASSERT_NE(dlg.FindPage<CDlgLocalSetup_Path>(), nullptr);
  const QImage page = dlg.FindPage<CDlgLocalSetup_Path>()->grab().toImage();
  EXPECT_EQ(QColor(page.pixel(page.width() - 3, page.height() - 3)), QColor(98, 96, 141));
  for (int i = 0; i < dlg.Tabs()->count(); ++i) {
    dlg.Tabs()->setCurrentIndex(i);
    QApplication::processEvents();
    KeepPicture(dlg, QStringLiteral("tab%1").arg(i));
  }
  // Close ends the window and destroys its pages.
  QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.Tabs()->count(), 0);
}

// Leaving the path page with a change not saved, for another tab or by
// closing the window, asks whether to save it: Yes saves (a refused value
// keeps the operator on the page, the window open), No shows the values in
// effect again. Without a change nothing is asked.
TEST_F(LocalSetupWindowTest, UnsavedPathChangesAreOfferedForSavingOnLeaving) {
  enum class Leave { kOtherTab, kClose };
  struct Case {
    const char* name;
    int edit;  // 0: nothing changed
    const char* value;
    Leave leave;
    int answer;
    std::vector<QString> messages;
    bool left;  // the operator left the page (or the window closed)
    const char* record_after;
    int reserved_after;
  };
  const QString ask = "IDS_MSGSAVEPATHCHANGES";
  const Case cases[] = {
      {"folder, tab, no",
       CDlgLocalSetup_Path::kRecordEdit,
       "/new/r/",
       Leave::kOtherTab,
       ui::kIdNo,
       {ask},
       true,
       "/old/r/",
       10},
      {"folder, tab, yes",
       CDlgLocalSetup_Path::kRecordEdit,
       "/new/r/",
       Leave::kOtherTab,
       ui::kIdYes,
       {ask, "IDS_MSGSAVESUCCESS"},
       true,
       "/new/r/",
       10},
      {"space out of range, tab, yes",
       CDlgLocalSetup_Path::kReservedEdit,
       "5",
       Leave::kOtherTab,
       ui::kIdYes,
       {ask, "IDS_MSGRESERVEDRANGE"},
       false,
       "/old/r/",
       10},
      {"folder, close, no",
       CDlgLocalSetup_Path::kCaptureEdit,
       "/new/c/",
       Leave::kClose,
       ui::kIdNo,
       {ask},
       true,
       "/old/r/",
       10},
      {"space, close, yes",
       CDlgLocalSetup_Path::kReservedEdit,
       "20",
       Leave::kClose,
       ui::kIdYes,
       {ask, "IDS_MSGSAVESUCCESS"},
       true,
       "/old/r/",
       20},
      {"space out of range, close, yes",
       CDlgLocalSetup_Path::kReservedEdit,
       "5",
       Leave::kClose,
       ui::kIdYes,
       {ask, "IDS_MSGRESERVEDRANGE"},
       false,
       "/old/r/",
       10},
      {"nothing changed, tab", 0, "", Leave::kOtherTab, ui::kIdYes, {}, true, "/old/r/", 10},
      {"nothing changed, close", 0, "", Leave::kClose, ui::kIdYes, {}, true, "/old/r/", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(host_.paths.record, "/old/r/");
    std::strcpy(host_.paths.capture, "/old/c/");
    std::strcpy(host_.paths.download, "/old/d/");
    host_.paths.reserved_gb = 10;
    boxes_.Clear();
    CDlgLocalSetup dlg(*op_, directory_, host_);
    auto* path = dlg.FindPage<CDlgLocalSetup_Path>();
    ASSERT_NE(path, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    if (c.edit) path->ControlAs<QLineEdit>(c.edit)->setText(c.value);
    boxes_.answers = {c.answer};
    if (c.leave == Leave::kOtherTab) {
      dlg.Tabs()->setCurrentIndex(1);
      EXPECT_EQ(dlg.CurrentPage() != path, c.left);
      EXPECT_EQ(path->isVisible(), !c.left);
    } else {
      QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
      EXPECT_EQ(dlg.isVisible(), !c.left);
    }
    EXPECT_EQ(boxes_.Texts(), c.messages);
    EXPECT_STREQ(host_.paths.record, c.record_after);
    EXPECT_EQ(host_.paths.reserved_gb, c.reserved_after);
    if (c.leave == Leave::kOtherTab && c.left) {
      // No: the page shows what is in effect again; nothing more is asked.
      EXPECT_EQ(path->ControlAs<QLineEdit>(CDlgLocalSetup_Path::kRecordEdit)->text(), c.record_after);
      EXPECT_FALSE(path->HasUnsavedChanges());
      boxes_.Clear();
      dlg.Tabs()->setCurrentIndex(0);
      QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_TRUE(boxes_.Texts().empty());
    }
  }
}

// With the test probe on, the shown window reports its tab titles, itself
// and the rectangles of its close button and tabs.
TEST_F(LocalSetupWindowTest, ShownWindowReportsItsTabsThroughTheTestProbe) {
  op_->SetRights(0x2FF);
  setenv("PALOMER_TEST_PROBE", "1", 1);
  ::testing::internal::CaptureStdout();
  {
    CDlgLocalSetup dlg(*op_, directory_, host_);
    dlg.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  unsetenv("PALOMER_TEST_PROBE");
  EXPECT_NE(out.find("tabs local_setup IDS_STRSAVESUCCESS|IDS_LOCALRECORD|IDS_ALARMSCALE\n"), std::string::npos) << out;
  EXPECT_NE(out.find("at local_setup.close "), std::string::npos) << out;
  EXPECT_NE(out.find("at local_setup.tabs "), std::string::npos) << out;
  EXPECT_NE(out.find("shown local_setup\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace palomer::test
