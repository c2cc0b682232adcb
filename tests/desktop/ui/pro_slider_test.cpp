// The playback progress bar: the drawn position apart from the thumb, click
// to position, and the drag flag.
#include <gtest/gtest.h>

#include "ui/pro_slider_ctrl.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// The drawn range keeps the low 16 bits of each bound, read as a signed number, so a bound above
// 32767 wraps: 40000 becomes 40000 - 65536 = -25536, 0x10005 becomes 5 and 0x1FFFF becomes -1.
TEST(CProSliderCtrl, DrawRangeIsSigned16Bit) {
  struct Case {
    int min, max, storedMin, storedMax;
  } cases[] = {
      {0, 1000, 0, 1000}, {-5, 40000, -5, -25536}, {0x10005, 0x1FFFF, 5, -1}, {0, 32767, 0, 32767},
  };
  for (const Case& c : cases) {
    CProSliderCtrl s;
    s.SetDrawRange(c.min, c.max);
    EXPECT_EQ(s.DrawMin(), c.storedMin);
    EXPECT_EQ(s.DrawMax(), c.storedMax);
  }
}

// SetPos answers with the drawn position it replaces, hence 0 and then 300. The slider's own value
// is a separate number, and setting either one must leave the other as it was.
TEST(CProSliderCtrl, DrawnPositionIsApartFromTheThumb) {
  CProSliderCtrl s;
  s.setRange(0, 1000);
  s.SetDrawRange(0, 1000);
  EXPECT_EQ(s.SetPos(300), 0);
  EXPECT_EQ(s.SetPos(400), 300);
  EXPECT_EQ(s.GetPos(), 400);
  EXPECT_EQ(s.value(), 0) << "the thumb does not follow";
  s.setValue(700);
  EXPECT_EQ(s.GetPos(), 400) << "nor the drawn position the thumb";
}

// The track runs from x = 8 to x = 408, 400 pixels for 1000 values, so x = 308 gives 1000 * 300 /
// 400 = 750. Start values and page sizes are chosen so that a single page step from the start
// would miss the expected value.
TEST(CProSliderCtrl, ClickJumpsToTheClickedValueInOneStep) {
  test::Host host(QSize(600, 100));
  CProSliderCtrl s(&host);
  s.setGeometry(10, 10, 420, 17);
  s.setRange(0, 1000);
  s.show();
  struct Case {
    int startValue, startPage, x, expected;
  } cases[] = {
      {0, 10, 108, 250},    // a quarter: 1000 * 100 / 400
      {900, 1, 108, 250},   // from the right, whatever the page size was
      {0, 500, 308, 750},
      {250, 3, 208, 500},
      {750, 3, 408, 1000},  // the end of the track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    s.setValue(c.startValue);
    s.setPageStep(c.startPage);
    if (s.ThumbRect().contains(QPoint(c.x, 8))) continue;  // a press on the thumb drags it
    test::Press(s, {c.x, 8});
    EXPECT_EQ(s.value(), c.expected);
    test::Release(s, {c.x, 8});
    EXPECT_EQ(s.value(), c.expected) << "no repeat";
  }
}

TEST(CProSliderCtrl, DraggingFlagAndReleaseNotice) {
  test::Host host(QSize(600, 100));
  CProSliderCtrl s(&host);
  s.setGeometry(10, 10, 420, 17);
  s.setRange(0, 1000);
  s.show();
  int released = 0;
  QObject::connect(&s, &CProSliderCtrl::releasedCapture, [&] { ++released; });
  EXPECT_FALSE(s.IsDragging());
  test::Press(s, {200, 8});
  EXPECT_TRUE(s.IsDragging());
  test::Move(s, {900, 80}, Qt::LeftButton);  // far outside the slider
  EXPECT_TRUE(s.IsDragging());
  // The release comes outside the slider as well; it must still end the drag and give its notice
  // exactly once.
  test::Release(s, {900, 80});
  EXPECT_FALSE(s.IsDragging());
  EXPECT_EQ(released, 1);
}

TEST(CProSliderCtrl, PlayedPartFollowsTheDrawnPosition) {
  CProSliderCtrl s;
  s.resize(420, 17);
  s.setRange(0, 1000);
  const QImage played = LoadBitmapResource(299);
  // Sampled from the picture itself, so the comparisons below can demand an exact match.
  const QColor playedColour = Pixel(played, 1, 5);
  const QRect channel = s.ChannelRect();

  s.SetDrawRange(0, 0);
  s.SetPos(500);
  QImage shot = test::Shoot(s, QStringLiteral("progress_slider_no_maximum"));
  EXPECT_EQ(test::CountColour(shot, playedColour, 0, QRect(0, channel.top(), 420, 11)), 0)
      << "a drawn maximum of 0 shows no played part";

  s.SetDrawRange(0, 1000);
  s.SetPos(500);
  s.setValue(900);  // the thumb somewhere else
  shot = test::Shoot(s, QStringLiteral("progress_slider_half_played"));
  // 500 of 1000 is half, so the played part ends halfway along the channel. The samples 3 pixels
  // to either side bracket that edge, and the thumb, at 900, stands too far right to cover them.
  const int end = 5 + channel.width() / 2;
  EXPECT_TRUE(Near(Pixel(shot, end - 3, channel.top() + 5), playedColour, 0));
  EXPECT_FALSE(Near(Pixel(shot, end + 3, channel.top() + 5), playedColour, 0));
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(26, 33, 41), 0)) << "dark background";
}

}  // namespace
}  // namespace palomer::ui
