// The area selectors and the week schedule editor.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <set>

#include "config/dvr/dlg_schedule.h"
#include "config/dvr/select_static.h"
#include "config_fixture.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using config::AreaSelector;
using config::CDlgSchedule;
using config::CSelectStatic;
using config::CSelectStaticDVR;
using Cell = std::pair<int, int>;  // column, row

// A 20 x 12 selector with 15 x 20 pixel cells, shown.
struct Selector {
  // The cell size is the control's size divided by the grid, rounded down: 305 / 20 = 15 and 245 /
  // 12 = 20. SetGrid then fits the control to its cells plus two frame pixels, 302 x 242, so the
  // resize has to come first.
  Selector() {
    s.resize(305, 245);
    s.SetGrid(20, 12);
    s.show();
  }
  // The leading 1 skips the frame pixel. Cell (7, 3) gives x = 1 + 105 + 7 = 113 and y = 1 + 60 +
  // 10 = 71.
  QPoint Centre(int column, int row) const {
    return {1 + column * s.CellWidth() + s.CellWidth() / 2, 1 + row * s.CellHeight() + s.CellHeight() / 2};
  }
  // No move events are sent between press and release, so the marked rectangle must follow from
  // these two points alone.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(&s, Qt::LeftButton, {}, from);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, to);
  }
  void Drag(Cell from, Cell to) { Drag(Centre(from.first, from.second), Centre(to.first, to.second)); }
  // Reads all 32 possible columns although the grid has 20, so a mark that strays past the grid
  // shows up as an extra cell and fails the comparison.
  std::set<Cell> Marked() const {
    std::set<Cell> out;
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 32; ++c)
        if (s.Marked(c, r)) out.insert({c, r});
    return out;
  }
  CSelectStatic s;
};

// Both corners are included, and they must be given top-left first: a reversed pair yields an
// empty set. Rect(2, 2, 5, 4) is 4 x 3 = 12 cells.
std::set<Cell> Rect(int c0, int r0, int c1, int r1) {
  std::set<Cell> out;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) out.insert({c, r});
  return out;
}

TEST(AreaSelectorTest, DragsToggleTheRectangleAtRelease) {
  struct Case {
    const char* what;
    std::vector<std::pair<Cell, Cell>> drags;
    std::set<Cell> marked;
  };
  // Cells covered by both drags end up unmarked. Each square has 16 cells and they share the 4
  // from (2, 2) to (3, 3), so 24 stay marked. erase returns 0 for a cell that is absent, which is
  // then inserted.
  std::set<Cell> mixed = Rect(0, 0, 3, 3);
  for (const Cell& c : Rect(2, 2, 5, 5))
    if (!mixed.erase(c)) mixed.insert(c);
  const Case cases[] = {
      {"one cell", {{{7, 3}, {7, 3}}}, {{7, 3}}},
      {"up-left drag", {{{5, 2}, {2, 4}}}, Rect(2, 2, 5, 4)},
      {"the other way", {{{2, 4}, {5, 2}}}, Rect(2, 2, 5, 4)},
      {"twice is nothing", {{{2, 4}, {5, 2}}, {{5, 4}, {2, 2}}}, {}},
      {"each cell on its own", {{{0, 0}, {3, 3}}, {{2, 2}, {5, 5}}}, mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new selector for each case, since drags toggle and marks left by one case would invert the
    // next.
    Selector sel;
    for (const auto& [from, to] : c.drags) sel.Drag(from, to);
    EXPECT_EQ(sel.Marked(), c.marked);
    EXPECT_FALSE(sel.s.Dragging());
  }
}

TEST(AreaSelectorTest, PointsOutsideTheControlCountAsItsEdge) {
  Selector sel;
  // Released far below and left of the control: column 0, the last row.
  sel.Drag(sel.Centre(18, 10), QPoint(-50, 1000));
  // The press in column 18, row 10 and the clamped release in column 0, row 11 span 19 x 2 cells.
  EXPECT_EQ(sel.Marked(), Rect(0, 10, 18, 11));
  // A release with no press before it changes nothing.
  QTest::mouseRelease(&sel.s, Qt::LeftButton, {}, sel.Centre(1, 1));
  EXPECT_EQ(sel.Marked(), Rect(0, 10, 18, 11));
}

TEST(AreaSelectorTest, GridSizesAndLimits) {
  struct Case {
    int width, height, columns, rows;
    int cell_w, cell_h, new_w, new_h, used_columns, used_rows;
  };
  // The grid limits apply before the division. In the last case 40 x 20 becomes 32 x 12, so the
  // cells are 400 / 32 = 12 by 400 / 12 = 33 and the control 32 * 12 + 2 = 386 by 12 * 33 + 2 =
  // 398. The second case shows the control can also grow, from 300 to 302.
  const Case cases[] = {
      {305, 245, 20, 12, 15, 20, 302, 242, 20, 12},
      {300, 245, 20, 12, 15, 20, 302, 242, 20, 12},
      {10, 5, 20, 12, 1, 1, 22, 14, 20, 12},       // narrower than its columns: cells of 1 pixel
      {400, 400, 40, 20, 12, 33, 386, 398, 32, 12},  // at most 32 columns and 12 rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CSelectStatic s;
    s.resize(c.width, c.height);
    s.SetGrid(c.columns, c.rows);
    EXPECT_EQ(s.CellWidth(), c.cell_w);
    EXPECT_EQ(s.CellHeight(), c.cell_h);
    EXPECT_EQ(s.size(), QSize(c.new_w, c.new_h));
    EXPECT_EQ(s.Columns(), c.used_columns);
    EXPECT_EQ(s.Rows(), c.used_rows);
  }
  CSelectStaticDVR dvr;
  dvr.resize(300, 200);
  dvr.SetGrid(20, 12);
  // The DVR selector keeps one 16-bit mask per row, so its limit is 16 columns where the other one
  // allows 32.
  EXPECT_EQ(dvr.Columns(), 16);
  // A 1-pixel grid still takes clicks.
  CSelectStatic tiny;
  tiny.resize(10, 5);
  tiny.SetGrid(20, 12);
  tiny.show();
  // With the frame pixel taken off and cells of 1 pixel, point (4, 3) is cell (3, 2).
  QTest::mouseClick(&tiny, Qt::LeftButton, {}, QPoint(4, 3));
  EXPECT_TRUE(tiny.Marked(3, 2));
}

TEST(AreaSelectorTest, SelectionReturnsOnlyTheGridsBits) {
  // One word per row, one bit per column. The selector gets a bare pointer with no length, so the
  // array must hold all 12 rows even for a smaller grid.
  std::array<std::uint32_t, 12> all;
  all.fill(0xFFFFFFFFu);
  CSelectStatic s;
  s.resize(305, 245);
  s.SetGrid(20, 12);
  s.SetSelection(all.data());
  std::array<std::uint32_t, 12> got{};
  s.GetSelection(got.data());
  for (auto m : got) EXPECT_EQ(m, 0xFFFFFu);

  std::array<std::uint16_t, 12> all16;
  all16.fill(0xFFFF);
  CSelectStaticDVR dvr;
  dvr.resize(300, 200);
  dvr.SetGrid(15, 10);
  dvr.SetSelection(all16.data());
  std::array<std::uint16_t, 12> got16{};
  dvr.GetSelection(got16.data());
  // 15 columns leave the low 15 bits, 0x7FFF. Rows 10 and 11 lie outside the grid and read 0
  // although their input bits were set.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(got16[static_cast<std::size_t>(r)], r < 10 ? 0x7FFF : 0) << r;
  dvr.Clear();
  // The array still holds 0x7FFF in its first ten rows, so zeros afterwards show that GetSelection
  // writes cleared rows too.
  dvr.GetSelection(got16.data());
  for (auto m : got16) EXPECT_EQ(m, 0);
}

TEST(AreaSelectorTest, PaintsThePictureFrameGridAndTintsEveryMarkedCell) {
  // A grey BMP at the start of the owners' whole buffer; the control is
  // larger than any scratch area would be, and the last cell is marked.
  QImage grey(64, 48, QImage::Format_RGB888);
  grey.fill(QColor(100, 100, 100));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(grey.save(&buffer, "BMP"));
  // The image fills just the front of the buffer and zeros follow it, so loading must cope with a
  // length far greater than the BMP's own. The buffer must be at least as long as the encoded
  // image for the copy below.
  std::vector<std::uint8_t> bytes(AreaSelector::kPictureBytes + 10, 0);
  std::copy(bmp.begin(), bmp.end(), bytes.begin());

  CSelectStatic s;
  s.resize(802, 602);
  s.SetGrid(20, 12);
  std::array<std::uint32_t, 12> masks{};
  // Bit 19 of row 11 is the bottom right cell of the 20 x 12 grid.
  masks[11] = 1u << 19;
  s.SetSelection(masks.data());
  s.SetPicture(bytes.data(), bytes.size());
  const QImage shot = s.grab().toImage();
  ASSERT_TRUE(s.PictureLoaded());
  const auto at = [&](int x, int y) { return QColor(shot.pixel(x, y)); };
  EXPECT_EQ(at(0, 0), QColor(0, 0, 255));                       // frame
  // Cells are 40 x 50 here, so x = 41 is where column 1 begins. y = 10 keeps the sample clear of
  // the horizontal lines.
  EXPECT_EQ(at(1 + s.CellWidth(), 10), QColor(200, 200, 200));  // a grid line
  EXPECT_EQ(at(10, 10), QColor(100, 100, 100));                 // picture
  // Five pixels into the last cell, at (766, 556), to stay off the grid lines.
  const QColor tinted = at(1 + 19 * s.CellWidth() + 5, 1 + 11 * s.CellHeight() + 5);
  // 125/255 of RGB(120, 0, 0) over grey.
  EXPECT_NEAR(tinted.red(), (120 * 125 + 100 * 130) / 255, 2);
  // Red works out at 109 and green at 50, as the tint adds no green of its own. The margin of 2
  // allows for rounding in the blend.
  EXPECT_NEAR(tinted.green(), 100 * 130 / 255, 2);
  // No picture: the grid and tints over the background.
  CSelectStatic none;
  none.resize(302, 242);
  none.SetGrid(20, 12);
  const std::uint8_t junk[] = {1, 2, 3};
  // Three bytes that are no image: painting must still run through, and the picture must not count
  // as loaded.
  none.SetPicture(junk, sizeof junk);
  none.grab();
  EXPECT_FALSE(none.PictureLoaded());
}

// ---- week schedule editor -------------------------------------------------

class ScheduleTest : public ::testing::Test {
 protected:
  // Runs the editor, pressing `button` once it shows.
  int Run(CDlgSchedule& dlg, QPushButton* button) {
    // DoModal blocks until the dialog closes, so the click is queued beforehand and runs inside
    // the dialog's own event loop. Queued after the call it would never be reached.
    QTimer::singleShot(0, button, [button] { button->click(); });
    return dlg.DoModal();
  }
  // Hour h of day d is at d * 24 + h, Sunday first. As 24 is divisible by 3, the base pattern is
  // the same for every day. The three special values are what set Monday and Wednesday apart, so
  // without them a wrong day copy would go unnoticed.
  static std::array<std::uint8_t, 168> Plan() {
    std::array<std::uint8_t, 168> plan{};
    for (int i = 0; i < 168; ++i) plan[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 3 == 0);
    plan[24 + 5] = 2;     // Monday 05:00
    plan[24 + 6] = 255;   // Monday 06:00
    plan[3 * 24 + 1] = 2; // Wednesday 01:00
    return plan;
  }
  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
};

TEST_F(ScheduleTest, UntouchedOkReturnsThePlanAsLoaded) {
  const auto plan = Plan();
  CDlgSchedule dlg(op_);
  dlg.SetSchedule(plan.data());
  // Column 0 and row 0 are headers, so day d and hour h sit at column d + 1, row h + 1.
  EXPECT_EQ(dlg.Grid()->GetItemBkColour(1, 1), CDlgSchedule::kArmed);  // Sunday 00:00 is 1
  EXPECT_EQ(dlg.Grid()->GetItemBkColour(1, 2), dlg.UnarmedColour());
  EXPECT_FALSE(dlg.Grid()->GetItemBkColour(2, 6).isValid());  // value 2: no colour
  EXPECT_EQ(dlg.Grid()->GetItemText(0, 24), "23");
  EXPECT_EQ(dlg.Grid()->GetItemText(7, 0), "IDS_SHTSAT");
  EXPECT_EQ(dlg.windowTitle(), "IDS_ALARMPLANSETTING");
  EXPECT_EQ(dlg.UnarmedButton()->GetCheck(), 1);
  EXPECT_EQ(Run(dlg, dlg.OkButton()), 1);
  std::array<std::uint8_t, 168> out{};
  // The plan holds 2 and 255, which have no colour, so the result cannot be rebuilt from the
  // cells' colours.
  dlg.GetSchedule(out.data());
  EXPECT_EQ(out, plan);
}

TEST_F(ScheduleTest, CopiesDaysByteForByte) {
  struct Case {
    int from, to;  // to: 0 every day, k: day k - 1
  };
  // The source list starts at Sunday = 0, but the target list has "every day" first and is one
  // ahead. {1, 4} copies Monday onto Wednesday, and {3, 4} copies Wednesday onto itself.
  for (const Case c : {Case{1, 0}, Case{1, 4}, Case{3, 4}}) {
    SCOPED_TRACE(c.to);
    auto plan = Plan();
    CDlgSchedule dlg(op_);
    dlg.SetSchedule(plan.data());
    dlg.CopyFrom()->setCurrentIndex(c.from);
    dlg.CopyTo()->setCurrentIndex(c.to);
    dlg.CopyButton()->click();
    std::array<std::uint8_t, 168> out{};
    dlg.GetSchedule(out.data());
    for (int day = 0; day < 7; ++day)
      if (c.to == 0 || day == c.to - 1)
        std::copy(plan.begin() + c.from * 24, plan.begin() + c.from * 24 + 24, plan.begin() + day * 24);
    EXPECT_EQ(out, plan);
    // The cells show the plan: 2 and 255 without a colour.
    for (int day = 0; day < 7; ++day)
      for (int h = 0; h < 24; ++h) {
        const auto v = out[static_cast<std::size_t>(day * 24 + h)];
        const QColor cell = dlg.Grid()->GetItemBkColour(day + 1, h + 1);
        if (v == 1) {
          EXPECT_EQ(cell, CDlgSchedule::kArmed) << day << " " << h;
        } else if (v == 0) {
          EXPECT_EQ(cell, dlg.UnarmedColour()) << day << " " << h;
        }
      }
  }
  // A day onto itself changes nothing.
  const auto plan = Plan();
  CDlgSchedule dlg(op_);
  dlg.SetSchedule(plan.data());
  dlg.CopyFrom()->setCurrentIndex(3);
  dlg.CopyTo()->setCurrentIndex(4);
  dlg.CopyButton()->click();
  std::array<std::uint8_t, 168> out{};
  dlg.GetSchedule(out.data());
  EXPECT_EQ(out, plan);
}

TEST_F(ScheduleTest, SelectionPaintsTheRectangleInTheModeChosen) {
  std::array<std::uint8_t, 168> plan{};
  CDlgSchedule dlg(op_);
  dlg.SetSchedule(plan.data());
  dlg.show();
  // The mode has to be chosen before the range is set, because setting a selection paints it at
  // once.
  dlg.ArmedButton()->click();
  EXPECT_EQ(dlg.ArmedButton()->GetCheck(), 1);
  EXPECT_EQ(dlg.UnarmedButton()->GetCheck(), 0);
  // The range is first column, first row, last column, last row, counted with the headers: columns
  // 2 to 4 are days 1 to 3 and rows 3 to 6 are hours 2 to 5.
  dlg.Grid()->SetSelectedRange({2, 3, 4, 6});  // Monday..Wednesday, 02:00..05:00
  dlg.UnarmedButton()->click();
  dlg.Grid()->SetSelectedRange({3, 4, 3, 4});  // Tuesday 03:00 back
  // A selection over the headers paints only day cells.
  dlg.ArmedButton()->click();
  // Covers the corner, two header cells and Sunday 00:00. Just the last has a byte in the plan,
  // index 0.
  dlg.Grid()->SetSelectedRange({0, 0, 1, 1});
  std::array<std::uint8_t, 168> out{};
  dlg.GetSchedule(out.data());
  std::array<std::uint8_t, 168> expected{};
  for (int day = 1; day <= 3; ++day)
    for (int h = 2; h <= 5; ++h) expected[static_cast<std::size_t>(day * 24 + h)] = 1;
  expected[2 * 24 + 3] = 0;
  expected[0] = 1;
  EXPECT_EQ(out, expected);
  EXPECT_NE(dlg.Grid()->GetItemBkColour(0, 0), CDlgSchedule::kArmed);
  EXPECT_NE(dlg.Grid()->GetItemBkColour(0, 1), CDlgSchedule::kArmed);

  // Keys do not close it; Cancel does, with 2.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  // A plain QDialog rejects on Escape and presses its default button on Return, either of which
  // could end the editing by accident.
  QTest::keyClick(&dlg, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(Run(dlg, dlg.CancelButton()), 2);
}

}  // namespace
}  // namespace palomer::test
