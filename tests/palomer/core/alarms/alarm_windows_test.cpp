// The alarm list, the alarm pop-up and the notice window on their own.
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/alarms/alarm_show_dlg.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/alarms/notice_dlg.h"
#include "../gui/english_ui_texts.h"
#include "ui/colour_button.h"
#include "ui/label.h"

namespace palomer {
namespace {

using palomer::test::En;

class AlarmWindows : public ::testing::Test {
 protected:
  palomer::test::EnglishUiTexts texts_;
};

TEST_F(AlarmWindows, ListColumnsAndRowsNewestFirst) {
  QWidget owner;
  CDlgAlarmShow list(&owner);
  EXPECT_FALSE(list.isVisible());
  EXPECT_EQ(list.windowTitle(), QStringLiteral("Alarm"));
  CAlarmListCtrl* ctrl = list.List();
  EXPECT_EQ(ctrl->GetDlgCtrlID(), 1422);
  ASSERT_EQ(ctrl->columnCount(), 4);
  const struct {
    const char* key;
    int width;
  } columns[] = {{"IDS_DEVICEIP", 400}, {"IDS_ALARMTIME", 300}, {"IDS_ALARMCHANNEL", 100}, {"IDS_ALARMTYPEX", 200}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(ctrl->horizontalHeaderItem(c)->text(), En(columns[c].key)) << c;
    EXPECT_EQ(ctrl->columnWidth(c), columns[c].width) << c;
    EXPECT_TRUE(ctrl->horizontalHeaderItem(c)->textAlignment() & Qt::AlignLeft);
  }
  EXPECT_TRUE(ctrl->showGrid());
  EXPECT_EQ(ctrl->selectionBehavior(), QAbstractItemView::SelectRows);

  list.InsertAlarm("10.0.0.1", "2026-1-5 7:3:9", "1", "first");
  list.InsertAlarm("10.0.0.2", "2026-1-5 7:3:10", "16", "second");
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.Text(0, 0), "10.0.0.2");
  EXPECT_EQ(list.Text(0, 2), "16");
  EXPECT_EQ(list.Text(1, 3), "first");
  EXPECT_EQ(list.Text(5, 0), QString());
  EXPECT_EQ(ctrl->item(0, 1)->foreground().color(), QColor(255, 0, 0));

  // The list fills the window whatever its size.
  list.setGeometry(0, 0, 846, 200);
  list.show();
  QTest::qWait(20);
  EXPECT_EQ(ctrl->geometry(), list.rect());
}

// A device that floods alarms: the list keeps the newest rows up to its
// bound, newest first, and lets the older ones go.
TEST_F(AlarmWindows, AlarmListKeepsTheNewestRowsUnderAFlood) {
  QWidget owner;
  CDlgAlarmShow list(&owner);
  const int flood = 2 * CDlgAlarmShow::kRowsKept + 7;
  for (int i = 0; i < flood; ++i) list.InsertAlarm("10.0.0.1", QString::number(i), "1", "motion");
  EXPECT_EQ(list.RowCount(), CDlgAlarmShow::kRowsKept);
  EXPECT_EQ(list.List()->model()->rowCount(), CDlgAlarmShow::kRowsKept);
  EXPECT_EQ(list.Text(0, 1), QString::number(flood - 1));
  EXPECT_EQ(list.Text(CDlgAlarmShow::kRowsKept - 1, 1), QString::number(flood - CDlgAlarmShow::kRowsKept));
  EXPECT_EQ(list.Text(CDlgAlarmShow::kRowsKept - 1, 3), "motion");
}

TEST_F(AlarmWindows, PopUpLabelsStylesAndPlace) {
  QWidget parent;
  CDlgNIDALARM popup;  // the program has one; a test makes its own
  // Texts given before the window exists show once it is made.
  popup.SetDevice("192.168.1.9");
  EXPECT_FALSE(popup.HasWindow());
  popup.Show();  // nothing without a window
  ASSERT_TRUE(popup.Create(&parent));
  EXPECT_FALSE(popup.Create(&parent));
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_TRUE(popup.Window()->windowFlags() & Qt::WindowStaysOnTopHint);

  auto label = [&](int id) { return qobject_cast<CLabel*>(popup.Control(id)); };
  ASSERT_NE(label(CDlgNIDALARM::kTitleLabel), nullptr);
  EXPECT_EQ(label(CDlgNIDALARM::kTitleLabel)->text(), "Palomer");
  EXPECT_EQ(label(CDlgNIDALARM::kTitleLabel)->BkColor(), QColor(173, 166, 191));
  EXPECT_EQ(label(CDlgNIDALARM::kTitleLabel)->TextColor(), QColor(98, 96, 141));
  EXPECT_EQ(label(CDlgNIDALARM::kTitleLabel)->FontHeight(), -12);
  const struct {
    int id;
    QString text;
  } captions[] = {{CDlgNIDALARM::kDeviceCaption, En("IDS_DEVICENAME")},
                  {CDlgNIDALARM::kTypeCaption, En("IDS_ALARMTYPEX")},
                  {CDlgNIDALARM::kTimeCaption, En("IDS_ALARMTIME")},
                  {CDlgNIDALARM::kDeviceValue, "192.168.1.9"}};
  for (const auto& c : captions) {
    ASSERT_NE(label(c.id), nullptr) << c.id;
    EXPECT_EQ(label(c.id)->text(), c.text) << c.id;
    EXPECT_EQ(label(c.id)->BkColor(), QColor(98, 96, 141));
    EXPECT_EQ(label(c.id)->TextColor(), QColor(198, 197, 200));
    EXPECT_EQ(label(c.id)->FontWeight(), 700);
    EXPECT_EQ(label(c.id)->FontHeight(), -10);
  }
  // Places in dialog units of the dialog font (6 x 13 pixels per 4 x 8 units).
  EXPECT_EQ(popup.Window()->size(), QSize(232, 146));
  EXPECT_EQ(label(CDlgNIDALARM::kDeviceCaption)->pos(), QPoint(1, 32));
  EXPECT_EQ(label(CDlgNIDALARM::kTypeValue)->pos(), QPoint(91, 71));
  EXPECT_EQ(label(CDlgNIDALARM::kTimeValue)->pos(), QPoint(91, 110));
  EXPECT_EQ(popup.Control(CDlgNIDALARM::kCloseButton)->geometry(), QRect(210, 0, 18, 17));
  EXPECT_FALSE(qobject_cast<CButtonST*>(popup.Control(CDlgNIDALARM::kCloseButton)) == nullptr);

  // Bottom-right corner of the screen.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(popup.Window()->x(), screen.width() - 232);
  EXPECT_LT(popup.Window()->y(), screen.height() - 146);

  // Two alarms in a row: one window, showing the second.
  popup.SetDevice("10.1.1.1");
  popup.SetAlarmType("Motion alarm");
  popup.SetAlarmTime("2026-1-1 1:1:1");
  popup.Show();
  QWidget* first = popup.Window();
  popup.SetDevice("10.2.2.2");
  popup.SetAlarmType("Sensor alarm");
  popup.SetAlarmTime("2026-1-1 1:1:2");
  popup.Show();
  EXPECT_EQ(popup.Window(), first);
  EXPECT_TRUE(popup.IsVisible());
  EXPECT_EQ(label(CDlgNIDALARM::kDeviceValue)->text(), "10.2.2.2");
  EXPECT_EQ(label(CDlgNIDALARM::kTypeValue)->text(), "Sensor alarm");
  EXPECT_EQ(label(CDlgNIDALARM::kTimeValue)->text(), "2026-1-1 1:1:2");
  EXPECT_EQ(popup.Device(), "10.2.2.2");

  // The close button hides the window; it stays for the next alarm.
  QTest::mouseClick(popup.Control(CDlgNIDALARM::kCloseButton), Qt::LeftButton);
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_TRUE(popup.HasWindow());
  // Enter and Escape do not end it.
  popup.Show();
  QTest::keyClick(popup.Window(), Qt::Key_Escape);
  EXPECT_TRUE(popup.IsVisible());
  popup.DestroyWindow();
  EXPECT_FALSE(popup.HasWindow());
}

TEST_F(AlarmWindows, NoticeWindowGoesOnCloseAndComesBackEmpty) {
  QWidget parent;
  QPointer<CDlgNotice> notice = new CDlgNotice(&parent);
  EXPECT_EQ(notice->windowTitle(), "NOTICE");
  EXPECT_EQ(notice->List()->GetDlgCtrlID(), 819);
  notice->AppendLine("one");
  notice->AppendLine("two");
  EXPECT_EQ(notice->Lines(), (QStringList{"one", "two"}));
  notice->show();
  auto* close = notice->findChild<QPushButton*>("1");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "CLOSE");
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 2000));
  EXPECT_TRUE(notice.isNull());
  // Escape closes too.
  notice = new CDlgNotice(&parent);
  notice->show();
  QTest::keyClick(notice, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 2000));
  EXPECT_TRUE(notice.isNull());
}

// A flood of notices: the window keeps the newest lines up to its bound,
// in the order they came, and is fitted to the lines it keeps (a long line
// that went no longer widens it).
TEST_F(AlarmWindows, NoticeWindowKeepsTheNewestLinesUnderAFlood) {
  QWidget parent;
  QPointer<CDlgNotice> notice = new CDlgNotice(&parent);
  notice->SetArea(QRect(0, 0, 1900, 700));
  notice->AppendLine(QStringLiteral("a long first line ").repeated(8));
  const int wide = notice->Placement().width();
  const int flood = 2 * CDlgNotice::kLinesKept + 5;
  for (int i = 0; i < flood; ++i) notice->AppendLine(QStringLiteral("notice %1").arg(i));
  const QStringList lines = notice->Lines();
  ASSERT_EQ(lines.size(), CDlgNotice::kLinesKept);
  EXPECT_EQ(notice->List()->count(), CDlgNotice::kLinesKept);
  EXPECT_EQ(lines.front(), QStringLiteral("notice %1").arg(flood - CDlgNotice::kLinesKept));
  EXPECT_EQ(lines.back(), QStringLiteral("notice %1").arg(flood - 1));
  EXPECT_LT(notice->Placement().width(), wide);
  // Shown, it scrolls to the newest line.
  notice->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
  CNoticeListCtrl* list = notice->List();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return list->viewport()->rect().contains(list->visualItemRect(list->item(list->count() - 1))); }, 5000));
  delete notice;
}

// Every line can be read whole: the window widens to its longest line
// within its area, and a line longer than the area allows wraps onto more
// rows; there is never a horizontal scroll bar. The window keeps to the top
// middle of its area.
TEST_F(AlarmWindows, NoticeLinesShowWholeInsideTheArea) {
  const QString short_line = QStringLiteral("2024-05-01 10:00:00 Device DVR (127.0.0.1:9000) lost");
  const QString long_line = short_line.repeated(4);
  struct Case {
    const char* name;
    QRect area;
    QStringList lines;
    bool wraps;  // the longest line takes more than one row
  };
  const Case cases[] = {
      {"one short line", QRect(100, 80, 1000, 700), {short_line}, false},
      {"long line in a wide area", QRect(0, 60, 1900, 700), {short_line, long_line}, false},
      {"long line in a narrow area", QRect(50, 60, 600, 500), {long_line, short_line}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    QPointer<CDlgNotice> notice = new CDlgNotice(&parent);
    notice->SetArea(c.area);
    for (const QString& line : c.lines) notice->AppendLine(line);
    notice->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    CNoticeListCtrl* list = notice->List();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(c.area.contains(notice->frameGeometry()));
    EXPECT_EQ(notice->frameGeometry().top(), c.area.top());
    // In the middle, give or take the room kept for a window manager's borders.
    EXPECT_LE(std::abs(notice->frameGeometry().center().x() - c.area.center().x()),
              CDlgNotice::kFrameAllowance);
    EXPECT_GE(notice->width(), CDlgNotice::kLeastWidth);
    const int one_row = list->fontMetrics().height();
    int tallest = 0;
    for (int i = 0; i < list->count(); ++i) {
      const QRect row = list->visualItemRect(list->item(i));
      // Each row lies inside the list's view, none cut at the right.
      EXPECT_LE(row.right(), list->viewport()->width()) << i;
      tallest = std::max(tallest, row.height());
    }
    if (c.wraps) {
      EXPECT_GE(notice->frameGeometry().width(), c.area.width() - CDlgNotice::kFrameAllowance);
      EXPECT_GE(tallest, 2 * one_row);
    } else {
      EXPECT_LT(tallest, 2 * one_row);
      const int longest = list->fontMetrics().horizontalAdvance(
          c.lines.back().size() > c.lines.front().size() ? c.lines.back() : c.lines.front());
      EXPECT_GE(list->viewport()->width(), longest);
    }
    delete notice;
  }
}

}  // namespace
}  // namespace palomer
