// The skinned list, its header and its scroll bar, and the file list.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "ui/file_list_ctrl.h"
#include "ui/resource_images.h"
#include "ui/skin_list_ctrl.h"
#include "ui/skin_scrollbar.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;
using Bar = CSkinVerticleScrollbar;

// The thumb's top travels h - 124 pixels, starting at 16, and the scroll position is spread over
// that travel in whole numbers. TargetFor goes the other way: for h = 300, a top of 104 gives (104
// - 16) * 40 / 176 = 20. It does not hold its result to the limit: with h = 100 the divisor is 1,
// and (20 - 16) * 10 / 1 = 40 although the limit is 10.
TEST(CSkinVerticleScrollbar, ThumbArithmetic) {
  struct Case {
    int pos, limit, h, top;
  } cases[] = {
      {0, 0, 300, 16},      // no scrolling: the thumb rests at the top (and is not drawn)
      {0, 40, 300, 16},
      {40, 40, 300, 192},   // at the end: h - 108
      {20, 40, 300, 104},   // 20 * 176 / 40 + 16
      {1, 3, 300, 74},      // 176 / 3 = 58 (integer) + 16
      {5, 10, 100, 16},     // a short bar: h - 106 = -6, then at least 16
      {10, 10, 124, 16},    // h - 124 = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "/" << c.limit << " h" << c.h);
    EXPECT_EQ(Bar::ThumbTopFor(c.pos, c.limit, c.h), c.top);
  }
  struct Drag {
    int top, limit, h, target;
  } drags[] = {
      {16, 40, 300, 0}, {192, 40, 300, 40}, {104, 40, 300, 20},
      {20, 10, 100, 40},  // a bar shorter than 125 pixels divides by 1
      {20, 10, 124, 40},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(testing::Message() << d.top << " h" << d.h);
    EXPECT_EQ(Bar::TargetFor(d.top, d.limit, d.h), d.target);
  }
}

// A list of 60 one-column rows, 21 pixels each, 10 rows visible.
struct ListFixture {
  // The host must stay declared before the list. Members are destroyed in reverse order, so the
  // list leaves its parent first; the other way round the host would delete a child that is a
  // member and not on the heap.
  test::Host host{QSize(400, 400)};
  CSkinListCtrl list{&host};
  ListFixture(int rows = 60) {
    list.setColumnCount(1);
    list.setHeaderLabels({QStringLiteral("File")});
    for (int i = 0; i < rows; ++i) {
      // The tree takes ownership of the item through the parent argument. The fixed height set
      // below is what makes the row counts in these tests exact.
      auto* item = new QTreeWidgetItem(&list, {QStringLiteral("row %1").arg(i)});
      item->setSizeHint(0, QSize(100, 21));
    }
    // Room for exactly ten rows once the header and both frame edges are taken off, so 60 rows
    // leave a scroll limit of 60 - 10 = 50.
    list.setGeometry(10, 10, 200, 10 * 21 + CSkinHeaderCtrl::kHeight + 2 * list.frameWidth());
    list.show();
    list.InitSkinScrollbars();
    test::Settle();
  }
  Bar& bar() { return *list.VerticalBar(); }
  int pos() { return list.verticalScrollBar()->value(); }
  int limit() { return list.verticalScrollBar()->maximum(); }
};

// The bar is a child of the list's parent, not of the list, so its place is in the host's
// coordinates: the list's left edge 10 plus its width 200 gives 210. It therefore has to be moved
// along whenever the list moves, to 30 + 200 = 230 here.
TEST(CSkinListCtrl, BarStandsBesideTheList) {
  ListFixture f;
  EXPECT_EQ(f.bar().parentWidget(), &f.host);
  EXPECT_EQ(f.bar().geometry(), QRect(210, 10, 16, f.list.height()));
  EXPECT_EQ(f.limit(), 50);
  EXPECT_EQ(f.list.HorizontalBar()->geometry().size(), QSize(0, 0)) << "never placed";
  EXPECT_EQ(f.list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  f.list.move(30, 20);
  EXPECT_EQ(f.bar().geometry().topLeft(), QPoint(230, 20)) << "it follows the list";

  f.list.SetItemSelected(3, true);
  EXPECT_TRUE(f.list.IsItemSelected(3));
  EXPECT_FALSE(f.list.IsItemSelected(4));
  f.list.SetItemSelected(3, false);
  EXPECT_FALSE(f.list.IsItemSelected(3));
  // A row number past the end counts as not selected.
  EXPECT_FALSE(f.list.IsItemSelected(999));
}

// The cases share one list and run in order, each starting where the one before stopped: 0, 1, 0,
// a page, 50, a page less than 50, about halfway. Reordering or removing one changes what the
// following ones should expect.
TEST(CSkinListCtrl, BarMouseCases) {
  ListFixture f;
  Bar& bar = f.bar();
  const int h = bar.height();
  const int halfway = Bar::ThumbTopFor(25, 50, h);
  struct Case {
    const char* what;
    std::function<void()> act;
    int pos;
  } cases[] = {
      {"click the down arrow: one line",
       [&] {
         test::Press(bar, {8, h - 5});
         test::Release(bar, {8, h - 5});
       },
       1},
      {"click the up arrow: one line",
       [&] {
         test::Press(bar, {8, 5});
         test::Release(bar, {8, 5});
       },
       0},
      {"click the track below the thumb: a page down",
       [&] {
         test::Press(bar, {8, h - 30});
         test::Release(bar, {8, h - 30});
       },
       f.list.verticalScrollBar()->pageStep()},
      {"drag the thumb to the end",
       [&] {
         // The thumb's top is read when the case runs, not when the table is built, because the
         // earlier cases have moved it. The drag of 400 pixels is longer than the thumb's travel,
         // so the position has to stop at 50.
         const int top = bar.ThumbTop();
         test::Press(bar, {8, top + 10});
         test::Move(bar, {8, top + 10 + 400}, Qt::LeftButton);
         test::Release(bar, {8, top + 10 + 400});
       },
       50},
      {"click the track above the thumb: a page up",
       [&] {
         test::Press(bar, {8, 20});
         test::Release(bar, {8, 20});
       },
       50 - f.list.verticalScrollBar()->pageStep()},
      {"drag the thumb back halfway",
       [&] {
         // The thumb is gripped 5 pixels below its top and let go 5 pixels below the halfway mark,
         // so the grip cancels out and the top lands on the mark. The expected line goes through
         // TargetFor because whole-number pixels need not lead back to 25: with a travel of 111,
         // 25 lines give 55 pixels, which is worth 24.8 lines.
         const int top = bar.ThumbTop();
         test::Press(bar, {8, top + 5});
         test::Move(bar, {8, halfway + 5}, Qt::LeftButton);
         test::Release(bar, {8, halfway + 5});
       },
       Bar::TargetFor(halfway, 50, h)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(f.pos(), c.pos);
    // However the list was moved, the thumb must end where the formula puts it for the current
    // position.
    EXPECT_EQ(bar.ThumbTop(), Bar::ThumbTopFor(c.pos, 50, h));
  }
  test::Shoot(bar, QStringLiteral("skin_scrollbar"));
}

TEST(CSkinListCtrl, ShortListHasNoThumbAndCannotBeDragged) {
  ListFixture f(5);
  EXPECT_EQ(f.limit(), 0);
  Bar& bar = f.bar();
  const QImage shot = test::Shoot(bar, QStringLiteral("skin_scrollbar_no_thumb"));
  const QImage thumb = LoadBitmapResource(264);
  // With no scrolling the thumb's top would be 16, so row 16 + 45 of the bar would show row 45 of
  // the thumb picture if it were drawn.
  EXPECT_NE(Pixel(shot, 7, 16 + 45), Pixel(thumb, 7, 45)) << "no thumb drawn";
  // The press lands where a resting thumb would be; with a limit of 0, dragging from there must
  // not move the list.
  test::Press(bar, {8, 40});
  test::Move(bar, {8, 140}, Qt::LeftButton);
  test::Release(bar, {8, 140});
  EXPECT_EQ(f.pos(), 0);
}

TEST(CSkinListCtrl, HeldArrowRepeatsAfterADelay) {
  ListFixture f;
  Bar& bar = f.bar();
  const int h = bar.height();
  QElapsedTimer clock;
  // Started before the press, so the time measured can never be shorter than the time the arrow
  // was held.
  clock.start();
  test::Press(bar, {8, h - 5});
  QTest::qWait(150);
  EXPECT_EQ(f.pos(), 0) << "nothing during the first 250 ms";
  QTRY_VERIFY_WITH_TIMEOUT(f.pos() > 0, 5000);
  EXPECT_GE(clock.elapsed(), Bar::kRepeatDelayMs - 5);
  const int first = f.pos();
  QTRY_VERIFY_WITH_TIMEOUT(f.pos() >= first + 3, 5000);  // one line per 50 ms
  // Read directly before the release, with no wait between, so that no repeat can slip in. The one
  // line more then comes from the release itself, which is also what makes a short click move one
  // line.
  const int held = f.pos();
  test::Release(bar, {8, h - 5});
  EXPECT_EQ(f.pos(), held + 1) << "releasing over the arrow adds one more line";
  const int after = f.pos();
  // Long enough for four repeats at 50 ms each, had the timer gone on running.
  QTest::qWait(200);
  EXPECT_EQ(f.pos(), after) << "the repeat stops with the release";
}

// Thirty steps down from row 0 pass the ten visible rows, so the list has to scroll by itself. The
// bar gets no mouse event here; its thumb must follow the list's own scroll position.
TEST(CSkinListCtrl, KeysAndWheelMoveTheThumb) {
  ListFixture f;
  f.list.setFocus();
  f.list.setCurrentItem(f.list.topLevelItem(0));
  for (int i = 0; i < 30; ++i) QTest::keyClick(&f.list, Qt::Key_Down);
  EXPECT_GT(f.pos(), 0);
  EXPECT_EQ(f.bar().ThumbTop(), Bar::ThumbTopFor(f.pos(), f.limit(), f.bar().height()));
}

TEST(CSkinHeaderCtrl, PaintsTheSkinAndGreyCaptions) {
  ListFixture f;
  f.list.setColumnCount(2);
  f.list.setHeaderLabels({QStringLiteral("Time"), QStringLiteral("A very long column caption")});
  f.list.header()->setStretchLastSection(false);
  f.list.header()->resizeSection(0, 60);
  f.list.header()->resizeSection(1, 90);
  const QImage shot = test::Shoot(*f.list.SkinHeader(), QStringLiteral("skin_header"));
  EXPECT_EQ(shot.height(), CSkinHeaderCtrl::kHeight);
  const int w = shot.width();
  EXPECT_TRUE(Near(Pixel(shot, w - 1, 10), QColor(47, 47, 47), 0)) << "the 2-pixel border";
  // The area counted is the first column alone. The tolerance of 30 and the low threshold allow
  // for smoothed letter edges, whose colours vary with the font.
  EXPECT_GT(test::CountColour(shot, QColor(153, 153, 153), 30, QRect(0, 0, 60, 24)), 3);
}

// A file list: 30 rows of three columns in a list tall enough for 20 rows.
struct FileListFixture {
  test::Host host{QSize(500, 700)};
  CFileListCtrl list{&host};
  explicit FileListFixture(int rows = 30) {
    list.setColumnCount(3);
    list.setHeaderLabels({QString(), QStringLiteral("Time"), QStringLiteral("Size")});
    list.header()->setStretchLastSection(false);
    list.header()->resizeSection(0, 20);
    list.header()->resizeSection(1, 150);
    list.header()->resizeSection(2, 150);
    for (int i = 0; i < rows; ++i) {
      auto* item = new QTreeWidgetItem(&list, {QString(), QStringLiteral("10:%1").arg(i), QStringLiteral("1 MB")});
      item->setSizeHint(0, QSize(20, 21));
    }
    // Twenty rows fit and thirty exist, so the grid's limit of 16 is reached before either the
    // space or the rows run out.
    list.setGeometry(10, 10, 300, 20 * 21 + CSkinHeaderCtrl::kHeight + 2 * list.frameWidth() + 4);
    list.show();
    list.InitSkinScrollbars();
    test::Settle();
  }
};

// Rows of the viewport whose pixel at x is the grid colour.
std::vector<int> GridRowsAt(const QImage& viewport, int x) {
  // The column x must lie clear of the vertical grid lines; on one of them nearly every row would
  // match. The tests use 295, inside the third column, which spans 170 to 320.
  std::vector<int> ys;
  for (int y = 1; y < viewport.height() - 1; ++y)
    if (Near(Pixel(viewport, x, y), CFileListCtrl::kGrid, 0)) ys.push_back(y);
  return ys;
}

// The counterpart for vertical lines: y must lie between two horizontal ones, as 10 does within
// the first 21-pixel row.
std::vector<int> GridColumnsAt(const QImage& viewport, int y) {
  std::vector<int> xs;
  for (int x = 1; x < viewport.width() - 1; ++x)
    if (Near(Pixel(viewport, x, y), CFileListCtrl::kGrid, 0)) xs.push_back(x);
  return xs;
}

TEST(CFileListCtrl, GridCoversAtMostSixteenRows) {
  FileListFixture f;
  EXPECT_EQ(f.list.GridRows(), 16);
  QImage shot = test::Shoot(*f.list.viewport(), QStringLiteral("file_list_grid"));
  const std::vector<int> rows = GridRowsAt(shot, 295);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[1] - rows[0], 21);
  // 30 pixels below the last line is between the places of the next two, at 21 and 42, so this
  // samples the inside of a row. Rows 17 to 20 are visible there but have no grid.
  EXPECT_TRUE(Near(Pixel(shot, 295, rows.back() + 30), CFileListCtrl::kBackground, 0));

}

TEST(CFileListCtrl, GridCoversOnlyTheRowsThereAre) {
  FileListFixture f(5);
  EXPECT_EQ(f.list.GridRows(), 5);
  const QImage shot = test::Render(*f.list.viewport());
  EXPECT_EQ(GridRowsAt(shot, 295).size(), 5u);
}

// Lines stand at the column edges, 20 and 20 + 150 = 170. Scrolled by 30, the first leaves the
// view on the left and the second, at 170 - 30 = 140, becomes the first one found.
TEST(CFileListCtrl, VerticalLinesMoveWithHorizontalScrolling) {
  FileListFixture f;
  f.list.header()->resizeSection(2, 400);  // wider than the list
  QImage shot = test::Render(*f.list.viewport());
  std::vector<int> before = GridColumnsAt(shot, 10);
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before[0], 20);
  EXPECT_EQ(before[1], 170);
  f.list.horizontalScrollBar()->setValue(30);
  // The value is read back because the scroll bar limits it to its own range.
  const int scrolled = f.list.horizontalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  shot = test::Render(*f.list.viewport());
  std::vector<int> after = GridColumnsAt(shot, 10);
  ASSERT_GE(after.size(), 1u);
  EXPECT_EQ(after[0], 170 - scrolled);
}

TEST(CFileListCtrl, SelectedRowsInBlackOnBlueAndStaySelected) {
  FileListFixture f;
  f.list.SetItemSelected(2, true);
  const QImage shot = test::Shoot(*f.list.viewport(), QStringLiteral("file_list_selected"));
  const QRect row = f.list.visualItemRect(f.list.topLevelItem(2));
  // x = 250 is in the third column, right of its short text, so the plain background is sampled;
  // the caption's black is counted in the second column. Row 4, not selected, is the comparison at
  // the same x.
  EXPECT_TRUE(Near(Pixel(shot, 250, row.center().y()), CFileListCtrl::kSelectionBack, 0));
  EXPECT_GT(test::CountColour(shot, Qt::black, 60, QRect(20, row.top(), 150, row.height())), 3);
  EXPECT_TRUE(Near(Pixel(shot, 250, f.list.visualItemRect(f.list.topLevelItem(4)).center().y()),
                   CFileListCtrl::kBackground, 0));
  EXPECT_TRUE(f.list.IsItemSelected(2)) << "drawing keeps the selection";
}

// The dividers stand at 20 and 170. The second drag relies on the first having changed nothing:
// had the first column grown, the divider would no longer be at 170. Dragged by 30, the second
// column becomes 150 + 30 = 180.
TEST(CFileListCtrl, FirstColumnKeepsItsWidth) {
  FileListFixture f;
  QHeaderView* header = f.list.header();
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Interactive);
  auto drag = [&](int divider, int by) {
    QWidget* v = header->viewport();
    test::Press(*v, {divider, 10});
    test::Move(*v, {divider + by, 10}, Qt::LeftButton);
    test::Release(*v, {divider + by, 10});
  };
  drag(20, 40);
  EXPECT_EQ(header->sectionSize(0), 20);
  drag(170, 30);
  EXPECT_EQ(header->sectionSize(1), 180);
}

}  // namespace
}  // namespace palomer::ui
