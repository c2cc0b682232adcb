/*
 * Pins the arithmetic behind the main window's look against values worked out by hand, without
 * opening a window. The layout checks feed the rectangle from VideoArea, or one of their own, into
 * PlaceGrid and compare the cells, then follow which window comes first as layout buttons are
 * pressed. The skin checks cover both the list of source and destination rectangles and an image
 * composed from a synthetic skin. The status line is checked as finished text. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/live_view/grid_layout.h"
#include "frame/main_window/skin_background.h"
#include "frame/main_window/status_text.h"

namespace palomer {
namespace {

TEST(GridLayout, VideoAreaNormalAndFullScreen) {
  // The margins are 7 left, 197 right, 59 top and 121 bottom: 1024 - 7 - 197 = 820 and 768 - 59 -
  // 121 = 588.
  EXPECT_EQ(VideoArea(1024, 768, false), QRect(7, 59, 820, 588));
  EXPECT_EQ(VideoArea(1280, 1024, true), QRect(0, 0, 1280, 1024));
}

TEST(GridLayout, SixtyFourAt1024x768) {
  const auto cells = PlaceGrid(64, 17, VideoArea(1024, 768, false));  // 64 always starts at 0
  ASSERT_EQ(cells.size(), 64u);
  EXPECT_EQ(cells[0], QRect(7, 59, 102, 73));
  EXPECT_EQ(cells[7], QRect(7 + 7 * 102, 59, 106, 73));       // last column: 102 + 820 % 8
  EXPECT_EQ(cells[56], QRect(7, 59 + 7 * 73, 102, 77));       // last row: 73 + 588 % 8
  EXPECT_EQ(cells[63], QRect(7 + 7 * 102, 59 + 7 * 73, 106, 77));
  // QRect::right() is left + width - 1, hence the + 1. The edges must meet the area's own: 7 + 820
  // = 827 and 59 + 588 = 647.
  EXPECT_EQ(cells[63].right() + 1, 827);
  EXPECT_EQ(cells[63].bottom() + 1, 647);
}

TEST(GridLayout, FullScreenCellsCoverTheScreenExactly) {
  const QRect screen(0, 0, 1280, 1024);
  for (int count : {1, 4, 6, 9, 13, 16, 36, 64}) {
    // Cells that stay inside the screen, do not overlap and add up to its area must cover it
    // without gaps. Nine windows show why the sum matters: 1280 / 3 = 426 leaves 2 pixels and 1024
    // / 3 = 341 leaves 1, which the edge cells have to absorb.
    const auto cells = PlaceGrid(count, 0, screen);
    long long area = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      area += static_cast<long long>(cells[i].width()) * cells[i].height();
      EXPECT_TRUE(screen.contains(cells[i])) << count << " window " << i;
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(cells[i].intersects(cells[j])) << count << ": " << i << "/" << j;
    }
    if (count != 4) {
      EXPECT_EQ(area, 1280LL * 1024) << count;  // four windows take no remainder
    }
  }
  const auto c64 = PlaceGrid(64, 0, screen);
  EXPECT_EQ(c64[63], QRect(7 * 160, 7 * 128, 160, 128));
}

TEST(GridLayout, IrregularLayouts) {
  const QRect a(7, 59, 820, 588);  // c = 273, d = 196 for thirds; 205 x 147 for quarters
  const auto six = PlaceGrid(6, 0, a);
  ASSERT_EQ(six.size(), 6u);
  // Window 0 spans two by two thirds, 2 * 273 = 546 by 2 * 196 = 392. The right column takes the
  // spare pixel: 820 - 546 = 274.
  EXPECT_EQ(six[0], QRect(7, 59, 546, 392));
  EXPECT_EQ(six[1], QRect(7 + 546, 59, 274, 196));
  EXPECT_EQ(six[2], QRect(7 + 546, 59 + 196, 274, 196));
  EXPECT_EQ(six[3], QRect(7, 59 + 392, 273, 196));
  EXPECT_EQ(six[5], QRect(7 + 546, 59 + 392, 274, 196));
  const auto thirteen = PlaceGrid(13, 0, a);
  ASSERT_EQ(thirteen.size(), 13u);
  // Window 0 covers four of the sixteen quarter cells, and the other twelve windows fill the rest
  // row by row: 1 to 4 to its right, 5 to 12 below.
  EXPECT_EQ(thirteen[0], QRect(7, 59, 410, 294));
  EXPECT_EQ(thirteen[1], QRect(7 + 410, 59, 205, 147));
  EXPECT_EQ(thirteen[2], QRect(7 + 615, 59, 205, 147));
  EXPECT_EQ(thirteen[4], QRect(7 + 615, 59 + 147, 205, 147));
  EXPECT_EQ(thirteen[5], QRect(7, 59 + 294, 205, 147));
  EXPECT_EQ(thirteen[12], QRect(7 + 615, 59 + 441, 205, 147));
  const auto four = PlaceGrid(4, 8, QRect(0, 0, 101, 51));
  // 101 / 2 = 50 and 51 / 2 = 25, so one pixel column and one row stay uncovered at the right and
  // bottom.
  EXPECT_EQ(four[3], QRect(50, 25, 50, 25));  // no remainder
  EXPECT_EQ(PlaceGrid(5, 0, a).size(), 64u);   // unknown counts lay out as 64
  // Windows 58 to 63 are all that remain, so six cells come back instead of nine.
  EXPECT_EQ(PlaceGrid(9, 58, a).size(), 6u);   // never past window 63
}

// Presses a layout button repeatedly and lists the first windows shown.
std::vector<int> Presses(int count, int shown, int first, int current, int times) {
  std::vector<int> firsts;
  for (int i = 0; i < times; ++i) {
    const int next = FirstWindowAfterLayoutButton(count, shown, first, current);
    // A negative result means the press changes nothing, so further presses would not either.
    if (next < 0) break;
    firsts.push_back(next);
    // Each result feeds the next press, with the layout now showing `count` windows. `current`
    // stays fixed, so it matters when the layout is switched, while later presses page on from
    // `first`.
    first = next;
    shown = count;
  }
  return firsts;
}

TEST(GridLayout, PagingOfTheLayoutButtons) {
  // After 54 a full step would reach 63, where nine windows no longer fit, so the last page is
  // pulled back to 64 - 9 = 55 before wrapping to 0.
  EXPECT_EQ(Presses(9, 64, 0, 0, 9), std::vector<int>({0, 9, 18, 27, 36, 45, 54, 55, 0}));
  EXPECT_EQ(Presses(36, 64, 0, 0, 3), std::vector<int>({0, 28, 0}));
  // Switching layouts goes to the page holding the current window. Window 63 would start a page at
  // 63, which is pulled back to 55; window 40 below gives 40 / 9 * 9 = 36.
  EXPECT_EQ(Presses(9, 4, 0, 63, 1), std::vector<int>({55}));
  EXPECT_EQ(Presses(9, 4, 0, 40, 1), std::vector<int>({36}));
  EXPECT_EQ(Presses(4, 64, 0, 13, 2), std::vector<int>({12, 16}));
  EXPECT_EQ(Presses(4, 4, 60, 0, 1), std::vector<int>({0}));
  EXPECT_EQ(Presses(4, 4, 61, 0, 1), std::vector<int>({0}));  // first / 4 = 15
  EXPECT_EQ(Presses(16, 4, 0, 37, 4), std::vector<int>({32, 48, 0, 16}));
  EXPECT_EQ(Presses(1, 4, 0, 5, 3), std::vector<int>({5, 6, 7}));
  EXPECT_EQ(Presses(1, 1, 63, 0, 1), std::vector<int>({0}));
  EXPECT_EQ(FirstWindowAfterLayoutButton(64, 64, 0, 5), -1);  // nothing changes
  EXPECT_EQ(FirstWindowAfterLayoutButton(64, 9, 27, 5), 0);
}

TEST(SkinBackground, PiecesFor1280x1024) {
  const auto pieces = SkinPieces(1280, 1024);
  ASSERT_EQ(pieces.size(), 13u);
  // The extra width, 1280 - 1024 = 256, is filled by stretching six skin columns between the left
  // part, ending at 827, and the right panel, now starting at 1280 - 197 = 1083.
  EXPECT_EQ(pieces[2].destination, QRect(827, 0, 256, 59));
  EXPECT_EQ(pieces[2].source, QRect(8, 0, 6, 59));
  EXPECT_EQ(pieces[8].destination, QRect(1083, 0, 197, 644));
  EXPECT_EQ(pieces[8].source, QRect(827, 0, 197, 644));
  EXPECT_EQ(pieces[9].destination, QRect(1083, 644, 197, 256));
  EXPECT_EQ(pieces[11].destination, QRect(8, 911, 1016, 121));
  EXPECT_EQ(pieces[12].destination, QRect(1024, 911, 256, 121));
}

TEST(SkinBackground, ComposedFromTheSkinsParts) {
  // A skin whose colour tells the source position: red = x / 4, green = y / 3.
  QImage skin(1024, 768, QImage::Format_RGB32);
  // Both divisions stay within a colour byte: 1023 / 4 = 255 and 767 / 3 = 255. Neighbouring
  // pixels share a colour, so a match locates the source to a block of 4 by 3 pixels.
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) skin.setPixel(x, y, qRgb(x / 4, y / 3, 0));
  const QImage out = ComposeSkinBackground(skin, 1280, 1024);
  ASSERT_EQ(out.size(), QSize(1280, 1024));
  EXPECT_EQ(out.pixel(100, 10), skin.pixel(100, 10));            // top bar copied
  // Column 900 lies 73 pixels into the 256 wide strip, about 73 * 6 / 256 = 1.7 source columns in,
  // so it comes from near column 9, whose red is 9 / 4 = 2.
  EXPECT_EQ(qRed(out.pixel(900, 10)), 8 / 4 + 0);                 // stretched from columns 8-13
  EXPECT_EQ(out.pixel(1280 - 100, 300), skin.pixel(1024 - 100, 300));  // right panel moved right
  EXPECT_EQ(out.pixel(100, 1024 - 60), skin.pixel(100, 768 - 60));     // bottom bar moved down
  EXPECT_EQ(out.pixel(400, 400), qRgb(0, 0, 0));                  // video area left black
  EXPECT_TRUE(ComposeSkinBackground(QImage(), 1280, 1024).isNull());
}

TEST(StatusText, ClockAndLoad) {
  // Value-initialised, so the fields the test leaves alone are zero rather than indeterminate.
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(FormatStatusText(QStringLiteral("Time"), t, 25), QStringLiteral("Time:09:05:07  CPU: 25%"));
  t.tm_hour = 23;
  // An empty label still leaves its colon, and the load is not padded, unlike the two-digit clock
  // fields.
  EXPECT_EQ(FormatStatusText(QString(), t, 100), QStringLiteral(":23:05:07  CPU: 100%"));
}

}  // namespace
}  // namespace palomer
