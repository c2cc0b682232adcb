// The local setup window: which tabs an operator sees by rights, in which
// order and which is current; its caption, close button and colour; a
// picture of every tab kept for a person; and its test probe report.
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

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
