// The two-state picture button and the black video surface.
#include <gtest/gtest.h>

#include "ui/bmp_button.h"
#include "ui/resource_images.h"
#include "ui/video_static.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

// State 0 shows the off picture and the other values tried, negative ones included, show the on
// picture. A new button starts in state 1.
TEST(CBmpButton, StateChoosesThePicture) {
  CBmpButton button;
  button.resize(60, 77);
  button.LoadStateOnBitmap(236);
  button.LoadStateOffBitmap(237);
  // QImage equality compares size and format as well as pixels, so the pictures are converted to
  // the format of the rendered image, and the button is resized to match them.
  const QImage on = LoadBitmapResource(236).convertToFormat(QImage::Format_ARGB32);
  const QImage off = LoadBitmapResource(237).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(button.GetState(), 1);
  EXPECT_EQ(test::Shoot(button, QStringLiteral("alarm_button_state1")), on);
  struct Case {
    int state;
    bool showsOn;
  } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button.SetState(c.state);
    EXPECT_EQ(test::Render(button), c.showsOn ? on : off);
  }
  test::Shoot(button, QStringLiteral("alarm_button_state0"));
}

TEST(CBmpButton, CreatedAsAVisibleChild) {
  test::Host host;
  // Built without a parent; Create attaches it to the host. It is declared after the host so that
  // it is destroyed first and the host does not delete a stack object.
  CBmpButton alarm;
  EXPECT_TRUE(alarm.Create(QString(), QRect(10, 10, 90, 20), &host, 1423));
  EXPECT_EQ(alarm.parentWidget(), &host);
  EXPECT_EQ(alarm.GetDlgCtrlID(), 1423);
  EXPECT_TRUE(alarm.isVisible());
  // The picture comparison below needs this size, as the 90 x 20 area given to Create would render
  // an image of another size.
  alarm.setGeometry(972, 10, 60, 77);
  alarm.LoadStateOnBitmap(236);
  EXPECT_EQ(test::Render(alarm), LoadBitmapResource(236).convertToFormat(QImage::Format_ARGB32));
}

TEST(CBmpButton, ASecondLoadKeepsTheFirstPicture) {
  CBmpButton button;
  button.LoadStateOnBitmap(236);
  button.LoadStateOnBitmap(237);
  EXPECT_EQ(button.StateOnBitmap(), LoadBitmapResource(236));
  button.LoadStateOffBitmap(9999);  // missing: stays empty, so a later load still works
  EXPECT_TRUE(button.StateOffBitmap().isNull());
  button.LoadStateOffBitmap(237);
  EXPECT_EQ(button.StateOffBitmap(), LoadBitmapResource(237));
}

// The sizes grow and then shrink on one widget, so a black area kept from an earlier size would
// show up. At 17 x 5 all 85 pixels must be black.
TEST(CVideoStatic, PaintsItsWholeAreaBlackAlsoAfterAResize) {
  CVideoStatic video;
  for (QSize size : {QSize(330, 270), QSize(704, 576), QSize(17, 5)}) {
    SCOPED_TRACE(size.width());
    video.resize(size);
    const QImage shot = test::Render(video);
    ASSERT_EQ(shot.size(), size);
    EXPECT_EQ(test::CountColour(shot, Qt::black), size.width() * size.height());
  }
}

}  // namespace
}  // namespace palomer::ui
