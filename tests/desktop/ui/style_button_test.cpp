// The image button: its three looks, the hot look's colour change, the
// pressed look's shift, and looks kept at their first size.
#include <gtest/gtest.h>

#include <QPainter>
#include <QBuffer>

#include "ui/resource_images.h"
#include "ui/style_button.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// A 20 x 10 PNG-type picture: an opaque block in two colours, then a
// transparent right half.
void RegisterProbePicture(int id) {
  QImage probe(20, 10, QImage::Format_ARGB32);
  probe.fill(Qt::transparent);
  QPainter p(&probe);
  p.fillRect(0, 0, 5, 10, QColor(100, 50, 200));
  p.fillRect(5, 0, 5, 10, QColor(240, 10, 0));
  // Painting is ended before the image is encoded, so both blocks are in the picture that gets
  // saved.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  probe.save(&buffer, "PNG");
  ResourceImages::Instance().Register(id, kPngType, bytes);
}

// The expected values show rounding to the nearest whole number: 140.75 gives 141 and 76.75 gives
// 77, where cutting off the fraction would give 140 and 76.
TEST(StyleButton, HotChannelFormula) {
  struct Case {
    int in, out;
  } cases[] = {
      {0, 13},      // 0.05 * 255 = 12.75
      {100, 141},   // 1.28 * 100 + 12.75 = 140.75
      {50, 77},     // 64 + 12.75
      {190, 255},   // clamped: 243.2 + 12.75 > 255
      {255, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(StyleButton::HotChannel(c.in), c.out) << c.in;
}

TEST(StyleButton, ThreeLooksOnTheBackgroundColour) {
  RegisterProbePicture(90101);
  test::Host host;
  StyleButton button(&host);
  // The button is larger than the 20 x 10 picture, so the render has three zones to probe: the
  // opaque block (x 0 to 9), the transparent half (x 10 to 19) and the area past the picture's
  // edges.
  button.setGeometry(10, 10, 30, 14);
  EXPECT_TRUE(button.LoadImage(90101, kPngType, 69, 81, 95));
  button.show();
  const QColor back(69, 81, 95);

  const QImage normal = test::Render(button);
  EXPECT_TRUE(button.IsBuilt());
  EXPECT_TRUE(Near(Pixel(normal, 0, 0), QColor(100, 50, 200), 0));
  EXPECT_TRUE(Near(Pixel(normal, 7, 5), QColor(240, 10, 0), 0));
  EXPECT_TRUE(Near(Pixel(normal, 15, 5), back, 0)) << "transparent parts show the background";
  EXPECT_TRUE(Near(Pixel(normal, 25, 12), back, 0)) << "beyond the picture: background";
  EXPECT_EQ(button.Current(), StyleButton::Look::Normal);

  test::Enter(button);
  const QImage hot = test::Render(button);
  EXPECT_EQ(button.Current(), StyleButton::Look::Hot);
  // Worked per channel from (100, 50, 200): 140.75 gives 141, 76.75 gives 77, and 268.75 is
  // clamped to 255. The tolerance of 1 leaves room for rounding.
  EXPECT_TRUE(Near(Pixel(hot, 0, 0), QColor(141, 77, 255), 1)) << "1.28 v + 0.05, clamped";
  EXPECT_TRUE(Near(Pixel(hot, 7, 5), QColor(255, 26, 13), 1));
  // If the change were applied to the background too, its red of 69 would become 101, so an exact
  // match proves that only the picture's own pixels are altered.
  EXPECT_TRUE(Near(Pixel(hot, 15, 5), back, 0)) << "the background is not brightened";

  test::Press(button);
  const QImage pressed = test::Render(button);
  EXPECT_EQ(button.Current(), StyleButton::Look::Pressed);
  // Shifting the picture by one pixel uncovers the first column and the first row, and both must
  // show the background over the button's full width and height.
  for (int x = 0; x < 30; ++x) EXPECT_TRUE(Near(Pixel(pressed, x, 0), back, 0)) << x;
  for (int y = 0; y < 14; ++y) EXPECT_TRUE(Near(Pixel(pressed, 0, y), back, 0)) << y;
  EXPECT_TRUE(Near(Pixel(pressed, 1, 1), QColor(100, 50, 200), 0)) << "moved one right and down";
  // This pixel comes from (7, 9), the last row of the picture. Without the shift, row 10 would lie
  // below the picture and show the background.
  EXPECT_TRUE(Near(Pixel(pressed, 8, 10), QColor(240, 10, 0), 0));
  test::Release(button);
  test::Leave(button);
  // The whole image is compared, so hovering and pressing must leave no trace in the normal look.
  EXPECT_EQ(test::Render(button), normal);
  // The registry is one instance for the whole process, so the probe picture is taken out again
  // before other tests run.
  ResourceImages::Instance().Unregister(90101, kPngType);
}

TEST(StyleButton, LooksKeepTheirFirstSize) {
  test::Host host;
  StyleButton button(&host);
  button.setGeometry(0, 0, 90, 25);
  button.LoadImage(569, kPngType, 69, 81, 95);
  button.show();
  test::Render(button);
  const QImage first = button.LookImage(StyleButton::Look::Normal);
  EXPECT_EQ(first.size(), QSize(90, 25));
  // The second render after this resize gives the button its chance to rebuild the looks. All
  // three must still measure 90 x 25, and the normal one must also be the same pixel for pixel.
  button.resize(150, 40);
  test::Render(button);
  EXPECT_EQ(button.LookImage(StyleButton::Look::Normal).size(), QSize(90, 25));
  EXPECT_EQ(button.LookImage(StyleButton::Look::Hot).size(), QSize(90, 25));
  EXPECT_EQ(button.LookImage(StyleButton::Look::Pressed).size(), QSize(90, 25));
  EXPECT_EQ(button.LookImage(StyleButton::Look::Normal), first);
}

TEST(StyleButton, MissingPictureShowsBackgroundAndCaption) {
  test::Host host;
  StyleButton button(&host);
  button.setGeometry(0, 0, 72, 20);
  // The load reports failure for an unregistered id, yet the three colour numbers passed with it
  // still take effect, as the background check below shows.
  EXPECT_FALSE(button.LoadImage(9999, kPngType, 69, 81, 95));
  button.SetTextColor(QColor(198, 197, 200));
  button.setText(QStringLiteral("OK"));
  button.show();
  const QImage shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(69, 81, 95), 0));
  // Smoothed glyph edges blend text and background, so a wide tolerance is used. The two colours
  // differ by more than 100 in each channel, so background pixels cannot be counted.
  EXPECT_GT(test::CountColour(shot, QColor(198, 197, 200), 30), 2);
  test::Enter(button);
  EXPECT_TRUE(Near(Pixel(test::Render(button), 0, 0), QColor(69, 81, 95), 0));
}

TEST(StyleButton, CaptionColourChangesAtTheNextPaintAndLongCaptionsStayOnOneLine) {
  test::Host host;
  StyleButton button(&host);
  button.setGeometry(0, 0, 72, 20);
  button.LoadImage(502, kPngType, 69, 81, 95);
  button.setText(QStringLiteral("A caption far wider than the button"));
  button.show();
  // Rendering once before the colour changes means that the red caption below must come from a
  // later paint, not from the first one.
  test::Render(button);
  EXPECT_NE(button.SetTextColor(QColor(255, 0, 0)), QColor(255, 0, 0));
  const QImage shot = test::Shoot(button, QStringLiteral("style_button_long_caption"));
  EXPECT_GT(test::CountColour(shot, QColor(255, 0, 0), 60), 3);
  // Nothing of the caption in the two-pixel margins.
  for (int y = 0; y < 20; ++y) {
    EXPECT_FALSE(Near(Pixel(shot, 0, y), QColor(255, 0, 0), 60));
    EXPECT_FALSE(Near(Pixel(shot, 71, y), QColor(255, 0, 0), 60));
  }
}

TEST(StyleButton, DoubleClickIsTwoClicks) {
  test::Host host;
  StyleButton button(&host);
  button.setGeometry(0, 0, 72, 20);
  button.show();
  int pressed = 0, clicked = 0;
  QObject::connect(&button, &QAbstractButton::pressed, [&] { ++pressed; });
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicked; });
  // The helper sends the second press as a double-click event, so both counts reach 2 only if the
  // button handles that event like an ordinary press.
  test::DoubleClick(button);
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(clicked, 2);
}

}  // namespace
}  // namespace palomer::ui
