// The drop-down list button: popup heights, opening and closing, choices
// by mouse and keyboard.
#include <gtest/gtest.h>

#include <QCursor>
#include <QKeyEvent>
#include <QTest>

#include <utility>
#include <vector>

#include "ui/drop_button.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// Built inside each test because the number of items differs. The host is the first member and so
// is destroyed last, after the button that is its child. The signal handler holds this object's
// address, so it must not be moved.
struct DropFixture {
  test::Host host{QSize(400, 400)};
  CDropButton button;
  std::vector<std::pair<int, int>> notices;

  explicit DropFixture(int items) {
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPixelSize(16);
    EXPECT_TRUE(button.Create(QStringLiteral("All"), QRect(20, 20, 100, 20), &host, 0, 326,
                              Qt::black, Qt::black, Qt::white, Qt::black, font,
                              QColor(37, 38, 43)));
    button.SetPopupWidth(95);
    button.SetMaxPopupHeight(200);
    CDropList* list = button.List();
    list->SetSelectionColor(QColor(58, 130, 238));
    list->ResetContent();
    for (int i = 0; i < items; ++i)
      list->InsertItem(QString::number(i + 1), 0, Qt::white, Qt::black);
    list->setCurrentRow(0);
    QObject::connect(&button, &CDropButton::dropListSelect,
                     [this](int id, int index) { notices.emplace_back(id, index); });
  }
  // The popup reacts to the real pointer, so the pointer is parked in a corner and not left where
  // the next test might open its list.
  ~DropFixture() { QCursor::setPos(0, 0); }

  // A full click on the button. With the popup already open the same click closes it, so a test
  // must know the state it starts from.
  void Open() {
    test::Press(button, {10, 10});
    test::Release(button, {10, 10});
  }
  CListWnd& popup() { return *button.Popup(); }
  CDropList& list() { return *button.List(); }
  // The point is in the coordinates of the list's viewport, which is also the widget that must get
  // the mouse events. The row has to exist.
  QPoint RowCentre(int row) {
    return list().visualItemRect(list().item(row)).center();
  }
};

// The height is 16 per row plus 1, up to the maximum plus 1. Twelve rows need 193, so a maximum of
// 100 gives 101. An empty list takes the full maximum height, not 1.
TEST(CDropButton, PopupHeights) {
  struct Case {
    int items, maxHeight, popupHeight;
  } cases[] = {
      {3, 200, 49},    // 3 x 16 + 1
      {20, 200, 201},  // the maximum, with a scroll bar
      {0, 200, 201},
      {1, 100, 17},
      {12, 100, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    DropFixture f(c.items);
    f.button.SetMaxPopupHeight(c.maxHeight);
    f.Open();
    ASSERT_TRUE(f.button.IsPopupVisible());
    EXPECT_EQ(f.popup().height(), c.popupHeight);
    EXPECT_EQ(f.popup().width(), 95);
    // The button is 20 high, so this is its row 19, which the popup's top edge covers.
    const QPoint below = f.button.mapToGlobal(QPoint(0, f.button.height() - 1));
    EXPECT_EQ(f.popup().geometry().topLeft(), below) << "it overlaps the button's last row";
    if (c.items == 20) {
      test::Shoot(f.popup(), QStringLiteral("drop_button_open_list"));
      test::Shoot(f.button, QStringLiteral("drop_button_open_button"));
    }
  }
}

TEST(CDropButton, ChoosingAnItem) {
  DropFixture f(4);
  f.Open();
  const QPoint at = f.RowCentre(2);
  // The real pointer is moved as well as the events sent, since the button looks at where the
  // pointer is when the selection changes.
  QCursor::setPos(f.list().viewport()->mapToGlobal(at));
  test::Press(*f.list().viewport(), at);
  test::Release(*f.list().viewport(), at);
  EXPECT_FALSE(f.button.IsPopupVisible());
  EXPECT_EQ(f.button.text(), QStringLiteral("3"));
  EXPECT_TRUE(f.notices.empty()) << "posted to the parent";
  test::Settle();
  // The index counts from 0, so row 2 is the item whose text, and now the button's caption, is 3.
  EXPECT_EQ(f.notices, (std::vector<std::pair<int, int>>{{326, 2}}));
  EXPECT_EQ(f.list().PreviousChoice(), 2);

  // The same item again still tells the parent.
  f.Open();
  test::Press(*f.list().viewport(), at);
  test::Release(*f.list().viewport(), at);
  test::Settle();
  EXPECT_EQ(f.notices.size(), 2u);
  EXPECT_EQ(f.notices.back(), std::make_pair(326, 2));

  // Without show-choice the caption stays.
  f.button.SetShowChoice(false);
  f.button.setText(QStringLiteral("Type"));
  f.Open();
  const QPoint first = f.RowCentre(0);
  test::Press(*f.list().viewport(), first);
  test::Release(*f.list().viewport(), first);
  test::Settle();
  EXPECT_EQ(f.button.text(), QStringLiteral("Type"));
  EXPECT_EQ(f.notices.back(), std::make_pair(326, 0));
}

TEST(CDropButton, KeyboardChangeWithThePointerElsewhereRestoresTheChoice) {
  DropFixture f(5);
  f.list().setCurrentRow(1);
  // This is the row the list goes back to when a change is not accepted.
  f.list().SetPreviousChoice(1);
  f.Open();
  QCursor::setPos(0, 0);  // far from the popup
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&f.list(), &down);
  EXPECT_FALSE(f.button.IsPopupVisible());
  EXPECT_EQ(f.list().GetCurSel(), 1);
  test::Settle();
  EXPECT_TRUE(f.notices.empty());

  // With the pointer over the popup a keyboard change is a choice.
  f.Open();
  QCursor::setPos(f.popup().geometry().center());
  // The rejected change put the list back on row 1, so the same key again leads to row 2, and this
  // time it is reported.
  QApplication::sendEvent(&f.list(), &down);
  test::Settle();
  EXPECT_EQ(f.notices, (std::vector<std::pair<int, int>>{{326, 2}}));
}

TEST(CDropButton, ClosingByClickAndByPointer) {
  DropFixture f(3);
  f.Open();
  ASSERT_TRUE(f.button.IsPopupVisible());
  // The press closes the popup, and the release that follows must not open it again.
  f.Open();  // a press on the button, outside the popup
  EXPECT_FALSE(f.button.IsPopupVisible());

  QCursor::setPos(f.button.mapToGlobal(QPoint(10, 10)));
  f.Open();
  // qWait keeps the event loop running, so a timed close would get its chance while the pointer
  // rests here.
  QTest::qWait(1300);
  EXPECT_TRUE(f.button.IsPopupVisible()) << "the pointer is on the button";
  QCursor::setPos(f.popup().geometry().center());
  QTest::qWait(1300);
  EXPECT_TRUE(f.button.IsPopupVisible()) << "the pointer is on the popup";
  // This is well clear of both the 100 x 20 button and the popup below it, so the popup should
  // close by itself. The wait ends as soon as it does, with 3 seconds as the limit.
  QCursor::setPos(f.button.mapToGlobal(QPoint(300, 300)));
  QTRY_VERIFY_WITH_TIMEOUT(!f.button.IsPopupVisible(), 3000);
}

TEST(CDropButton, LooksAndLongTexts) {
  DropFixture f(2);
  f.list().InsertItem(QStringLiteral("A recording type with a very long name indeed"), 0, Qt::white,
                      Qt::black);
  f.button.setText(QStringLiteral("An equally long caption for the button"));
  const QImage shot = test::Shoot(f.button, QStringLiteral("drop_button"));
  const QImage skin = LoadBitmapResource(291);
  EXPECT_EQ(Pixel(shot, 1, 1), Pixel(skin, 1, 1)) << "the skin's top-left part, unscaled";
  // The caption stops before the arrow part.
  const int stop = 100 - QFontMetrics(f.button.font()).horizontalAdvance(QLatin1Char('M')) - 10;
  // The area from just past the caption's end to the skin's right edge. With an M 14 pixels wide,
  // stop is 76 and the area starts at 78. Equal white counts here and in the bare skin mean that
  // no caption pixel got this far.
  const QRect tail(stop + 2, 0, skin.width() - stop - 2, 20);
  EXPECT_EQ(test::CountColour(shot, Qt::white, 40, tail), test::CountColour(skin, Qt::white, 40, tail));
  f.Open();
  // The fixture filled rows 0 and 1, so the long text is row 2. Selecting it makes the selection
  // colour show up behind that item.
  f.list().setCurrentRow(2);
  const QImage list = test::Shoot(f.popup(), QStringLiteral("drop_button_long_item"));
  EXPECT_GT(test::CountColour(list, QColor(58, 130, 238), 0), 100) << "selection colour";
  EXPECT_GT(test::CountColour(list, QColor(37, 38, 43), 0), 100) << "list background";
}

}  // namespace
}  // namespace palomer::ui
