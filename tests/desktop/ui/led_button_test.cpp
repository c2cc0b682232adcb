// The LED check button and its image list.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>

#include "ui/led_button.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// Tests the LED button's geometry, the frames and caption it draws, and when it repaints, followed
// by the image list that cuts one cell out of a strip. Drawing is checked by comparing rendered
// pixels with the strip itself or by counting pixels of a colour. The paint counter is an event
// filter that counts paint events and passes them on, so the watched button still draws normally.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(CLedButton, LedPositionFollowsTheHeight) {
  struct Case {
    int height;
    bool centred;
    QPoint led;
  } cases[] = {
      {20, true, {6, 10}}, {21, true, {6, 11}}, {30, true, {7, 15}},
      {20, false, {6, 6}}, {30, false, {7, 7}}, {12, false, {2, 2}},
  };
  // In these cases the centred y is half the height rounded up, so 21 gives 11; otherwise y equals
  // x, as in (7, 7) for a height of 30.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << (c.centred ? " centred" : ""));
    CLedButton b(false, 0, c.centred);
    b.resize(100, c.height);
    EXPECT_EQ(b.LedPosition(), c.led);
  }
}

TEST(CLedButton, ShowsTheFrameOfItsStateAndTheCaption) {
  test::Host host;
  CLedButton b(false, 0, true, &host);
  b.setGeometry(10, 10, 160, 21);
  b.SetBkColor(QColor(98, 96, 141));
  b.SetLedBitmap(283, 21);
  b.setText(QStringLiteral("Alarm"));
  b.show();
  const QImage strip = LoadBitmapResource(283);

  QImage shot = test::Shoot(b, QStringLiteral("led_button_off"));
  EXPECT_EQ(Pixel(shot, 10, 10), Pixel(strip, 10, 10)) << "off frame at (0, 0)";
  EXPECT_TRUE(Near(Pixel(shot, 159, 0), QColor(98, 96, 141), 0)) << "background";
  EXPECT_GT(test::CountColour(shot, QColor(198, 197, 200), 30, QRect(20, 0, 140, 21)), 3)
      << "caption right of the 20-pixel offset, in light grey";

  EXPECT_EQ(b.SetCheck(1), 1);
  shot = test::Shoot(b, QStringLiteral("led_button_on"));
  // Frames are 21 pixels wide with "off" first, so button pixel 10 of the "on" frame is strip
  // pixel 21 + 10 = 31.
  EXPECT_EQ(Pixel(shot, 10, 10), Pixel(strip, 31, 10)) << "on frame at (0, 0)";

  // Clicking does not toggle: the owner decides.
  test::Press(b);
  test::Release(b);
  EXPECT_EQ(b.GetCheck(), 1);
}

TEST(CLedButton, SetCheckWithTheSameStateDoesNotRedraw) {
  test::Host host;
  CLedButton b(false, 1, true, &host);
  b.setGeometry(0, 0, 100, 20);
  b.show();
  // The paints caused by show() must be over before the counter is installed, or they would be
  // counted too.
  test::Settle();
  PaintCounter counter;
  b.installEventFilter(&counter);
  EXPECT_EQ(b.SetCheck(1), 1);
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(b.SetCheck(0), 0);
  // No events are processed between the change and this check, so the paint must happen inside
  // SetCheck.
  EXPECT_EQ(counter.paints, 1) << "a change redraws at once";
}

TEST(CLedButton, WithoutStripOrCaption) {
  CLedButton b(false, 1, true);
  b.resize(120, 20);
  b.SetBkColor(QColor(0, 187, 0));
  // No LED strip and an empty caption: only the background.
  QImage shot = test::Render(b);
  EXPECT_EQ(test::CountColour(shot, QColor(0, 187, 0)), 120 * 20);
  // A caption without a strip: background and caption, no LED.
  b.setText(QStringLiteral("No alarm"));
  shot = test::Render(b);
  // The 20 by 20 square left of the caption holds only background: 400 pixels.
  EXPECT_EQ(test::CountColour(shot, QColor(0, 187, 0), 0, QRect(0, 0, 20, 20)), 400);
  EXPECT_GT(test::CountColour(shot, QColor(198, 197, 200), 30), 3);
}

TEST(CRGBImageList, DrawsOneCell) {
  CRGBImageList list;
  QImage canvas = test::Solid({30, 10}, Qt::white);
  {
    QPainter p(&canvas);
    list.Draw(p, 1, 0, 0);  // empty: nothing
  }
  EXPECT_EQ(test::CountColour(canvas, Qt::white), 300);
  QImage strip(20, 10, QImage::Format_ARGB32);
  strip.fill(Qt::red);
  // The temporary painter ends with this statement, so the strip is finished before the list takes
  // it. Cell 0 stays red and cell 1, from x = 10, is blue.
  QPainter(&strip).fillRect(10, 0, 10, 10, Qt::blue);
  list.Create(strip, 10);
  {
    QPainter p(&canvas);
    list.Draw(p, 1, 5, 0);
  }
  // Cell 1 lands on x 5 to 14, giving 10 * 10 blue pixels; any red would mean the neighbouring
  // cell leaked in.
  EXPECT_EQ(test::CountColour(canvas, Qt::blue), 100);
  EXPECT_EQ(test::CountColour(canvas, Qt::red), 0);
}

}  // namespace
}  // namespace palomer::ui
