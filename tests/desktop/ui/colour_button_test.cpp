// The colour button family: looks, hover rules, class-wide backgrounds and
// the PTZ pad's press and release notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

#include <string>
#include <vector>

#include "ui/colour_button.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// A 10 x 6 picture of one colour with a black frame (the transparent colour).
QImage FramedPicture(QColor colour) {
  QImage image(10, 6, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  // Leaves a black frame one pixel wide: columns 0 and 9, rows 0 and 5. The first coloured pixel
  // is therefore (1, 1), which is why the tests sample one pixel in from the picture's corner.
  p.fillRect(1, 1, 8, 4, colour);
  return image;
}

// Runs the action and returns the signals in the order they were emitted. The log is read without
// running the event loop, so the notices have to arrive while the action runs. The slots refer to
// the local log and must be disconnected before it goes away.
std::vector<std::string> Record(CButtonPTZ& b, const std::function<void()>& act) {
  std::vector<std::string> log;
  auto c1 = QObject::connect(&b, &CButtonPTZ::ptzButtonState, [&](int id, int state) {
    log.push_back("ptz " + std::to_string(id) + " " + std::to_string(state));
  });
  auto c2 = QObject::connect(&b, &QAbstractButton::pressed, [&] { log.push_back("pressed"); });
  auto c3 = QObject::connect(&b, &QAbstractButton::released, [&] { log.push_back("released"); });
  auto c4 = QObject::connect(&b, &QAbstractButton::clicked, [&] { log.push_back("clicked"); });
  act();
  for (auto& c : {c1, c2, c3, c4}) QObject::disconnect(c);
  return log;
}

// State 0 reports a press and state 1 a release, each ahead of Qt's own signal for the same event.
// A double click must give two full rounds, so that each press has its release. Dragging while
// held adds nothing, and the right button is ignored.
TEST(CButtonPTZ, NoticesComeBeforeTheButtonsOwnHandling) {
  test::Host host;
  CButtonPTZ button(&host);
  button.SetDlgCtrlID(1402);
  button.setGeometry(10, 10, 30, 30);
  button.show();
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> expected;
  } cases[] = {
      {"press and release",
       [&] {
         test::Press(button);
         test::Release(button);
       },
       {"ptz 1402 0", "pressed", "ptz 1402 1", "released", "clicked"}},
      {"held, then released",
       [&] {
         test::Press(button);
         test::Move(button, {5, 5}, Qt::LeftButton);
         test::Release(button, {5, 5});
       },
       {"ptz 1402 0", "pressed", "ptz 1402 1", "released", "clicked"}},
      {"double click",
       [&] { test::DoubleClick(button); },
       {"ptz 1402 0", "pressed", "ptz 1402 1", "released", "clicked", "ptz 1402 0", "pressed",
        "ptz 1402 1", "released", "clicked"}},
      {"right button", [&] {
         test::Press(button, {2, 2}, Qt::RightButton);
         test::Release(button, {2, 2}, Qt::RightButton);
       },
       {}},
  };
  // The cases share one button, so each has to leave it released for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Record(button, c.act), c.expected);
  }
}

TEST(CButtonST, HoverRaisesAndPressSinksTheBorder) {
  test::Host host;
  CButtonST button(&host);
  button.setGeometry(20, 20, 40, 24);
  button.show();
  // Three distinct colours for the face and the two border sides let a single corner pixel tell
  // flat, raised and sunken apart.
  QPalette pal = button.palette();
  pal.setColor(QPalette::Button, QColor(40, 40, 40));
  pal.setColor(QPalette::Light, QColor(250, 250, 250));
  pal.setColor(QPalette::Dark, QColor(90, 90, 90));
  button.setPalette(pal);

  QImage shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(40, 40, 40), 0)) << "no border without hover";

  test::Enter(button);
  ASSERT_TRUE(button.IsHover());
  shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(250, 250, 250), 0)) << "raised: light top-left";
  // (39, 23) is the last pixel of the 40 x 24 button, so it belongs to the bottom-right border.
  EXPECT_TRUE(Near(Pixel(shot, 39, 23), QColor(90, 90, 90), 0)) << "raised: dark bottom-right";

  test::Press(button);
  shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(90, 90, 90), 0)) << "sunken: dark top-left";
  EXPECT_TRUE(Near(Pixel(shot, 39, 23), QColor(250, 250, 250), 0)) << "sunken: light bottom-right";
  test::Release(button);

  test::Leave(button);
  EXPECT_FALSE(button.IsHover());

  // The next Enter would raise the border again, so the same corner pixel now has to show the
  // plain face colour.
  button.SetDrawBorder(false);
  test::Enter(button);
  shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(40, 40, 40), 0)) << "border drawing off";
}

TEST(CButtonST, HoverRules) {
  test::Host host;
  CButtonST first(&host), second(&host);
  first.setGeometry(0, 0, 40, 20);
  second.setGeometry(40, 0, 40, 20);
  first.show();
  second.show();

  // A press that began elsewhere and is dragged onto the button: no hover.
  test::Move(first, {5, 5}, Qt::LeftButton);
  EXPECT_FALSE(first.IsHover());

  // From one button straight onto its neighbour.
  test::Enter(first);
  EXPECT_TRUE(first.IsHover());
  // In the first button's coordinates x = 45 lies past its width of 40, which is column 5 of the
  // neighbour.
  test::Move(first, {45, 5});  // the pointer has left the first button
  test::Enter(second);
  EXPECT_FALSE(first.IsHover());
  EXPECT_TRUE(second.IsHover());

  // Disabling, losing the focus or deactivation end the hover look.
  second.setEnabled(false);
  EXPECT_FALSE(second.IsHover());
  // The button has to be enabled and hovered again, otherwise the focus check below would pass on
  // the state left by disabling.
  second.setEnabled(true);
  test::Enter(second);
  // The event is sent straight to the button, so the check does not depend on the test window
  // really holding the focus.
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(&second, &out);
  EXPECT_FALSE(second.IsHover());
}

TEST(CButtonST, PicturesCaptionsAndDisabledLook) {
  test::Host host;
  CButtonST button(&host);
  button.setGeometry(0, 0, 40, 20);
  QPalette pal = button.palette();
  pal.setColor(QPalette::Button, QColor(40, 40, 40));
  button.setPalette(pal);
  button.SetDrawBorder(false);
  button.show();
  const QColor red(220, 30, 30), green(30, 200, 30);

  // Only a hover picture: shown in every state; black is not drawn.
  EXPECT_EQ(button.SetBitmaps(FramedPicture(red), Qt::black, QImage(), Qt::black), 0);
  QImage shot = test::Render(button);
  // Centred: (40 - 10) / 2 = 15, (20 - 6) / 2 = 7.
  EXPECT_TRUE(Near(Pixel(shot, 16, 8), red, 0));
  EXPECT_TRUE(Near(Pixel(shot, 15, 7), QColor(40, 40, 40), 0)) << "the black frame is transparent";

  // Hover picture first, normal second.
  EXPECT_EQ(button.SetBitmaps(FramedPicture(red), Qt::black, FramedPicture(green), Qt::black), 0);
  shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 16, 8), green, 0)) << "normal picture without hover";
  test::Enter(button);
  shot = test::Render(button);
  EXPECT_TRUE(Near(Pixel(shot, 16, 8), red, 0)) << "hover picture under the pointer";
  test::Press(button);
  shot = test::Render(button);
  // The picture's origin moves from (15, 7) to (16, 8), so its first coloured pixel is now (17,
  // 9), and (16, 8) falls on the transparent frame.
  EXPECT_TRUE(Near(Pixel(shot, 17, 9), red, 0));
  EXPECT_TRUE(Near(Pixel(shot, 16, 8), QColor(40, 40, 40), 0)) << "pressed: moved by (1, 1)";
  test::Release(button);
  test::Leave(button);

  // With a caption the picture sits 3 pixels from the left edge.
  button.setText(QStringLiteral("Go"));
  shot = test::Render(button);
  // The origin is now x = 3 with the height still centred at 7; one pixel in from there is (4, 8).
  EXPECT_TRUE(Near(Pixel(shot, 4, 8), green, 0));

  // A null hover picture leaves the button without pictures.
  EXPECT_EQ(button.SetBitmaps(QImage(), Qt::black, FramedPicture(green), Qt::black), 0);
  // The normal picture is valid but is dropped too, so no green may remain anywhere on the button.
  shot = test::Render(button);
  EXPECT_EQ(test::CountColour(shot, green), 0);

  // Captions are black, yellow when disabled.
  button.setText(QStringLiteral("WWW"));
  button.resize(60, 24);
  shot = test::Shoot(button, QStringLiteral("colour_button_caption"));
  EXPECT_GT(test::CountColour(shot, Qt::black, 40), 3);
  button.setEnabled(false);
  shot = test::Shoot(button, QStringLiteral("colour_button_disabled"));
  EXPECT_GT(test::CountColour(shot, QColor(255, 255, 0), 40), 3);
  // The yellow must replace the black caption, not be drawn over or beside it.
  EXPECT_EQ(test::CountColour(shot, Qt::black, 10), 0);
}

TEST(CButtonST, CaptionOfButton613MovesRight) {
  test::Host host;
  // Gives the leftmost column holding a dark pixel, or -1 if there is none. Scanning column by
  // column makes the first hit the leftmost one, and on a white face without a border only the
  // caption is dark.
  auto captionLeft = [&](int id) {
    CButtonST b(&host);
    b.SetDlgCtrlID(id);
    b.setGeometry(0, 0, 120, 30);
    QPalette pal = b.palette();
    pal.setColor(QPalette::Button, Qt::white);
    b.setPalette(pal);
    b.SetDrawBorder(false);
    b.setText(QStringLiteral("EXIT"));
    b.show();
    const QImage shot = test::Render(b);
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (Pixel(shot, x, y).lightness() < 128) return x;
    return -1;
  };
  const int plain = captionLeft(605);
  // For a caption w pixels wide the left edge moves from (120 - w) / 2 to 13 + (107 - w) / 2,
  // which is 6.5 pixels further right whatever w is. Hence 7 with a tolerance of 1.
  const int exitButton = captionLeft(613);
  ASSERT_GE(plain, 0);
  // Centred in an area 13 pixels narrower that starts 13 pixels further right.
  EXPECT_NEAR(exitButton - plain, 7, 1);
}

TEST(CButtonST, TransparentButtonsCopyTheirClasssBackground) {
  test::Host host;
  QPixmap mainBackground(400, 300), ptzBackground(400, 300);
  {
    // The red part of each column equals its x, so a copied pixel tells which column it came from.
    // The inner scope ends the painter before a button reads the pixmap.
    QPainter p(&mainBackground);
    for (int x = 0; x < 400; ++x) p.fillRect(x, 0, 1, 300, QColor(x % 256, 100, 50));
    ptzBackground.fill(QColor(5, 6, 7));
  }
  CButtonST st(&host);
  CButtonPTZ ptz(&host);
  st.setGeometry(30, 10, 20, 20);
  ptz.setGeometry(100, 50, 20, 20);
  for (CCorlorButton* b : {static_cast<CCorlorButton*>(&st), static_cast<CCorlorButton*>(&ptz)}) {
    b->SetFlat(true);
    // Passing false does not switch transparency off: the pixels checked below still come from the
    // background.
    b->SetTransparent(false);
    b->SetDrawBorder(false);
    b->show();
  }
  EXPECT_EQ(st.SetBackgroundSource(&mainBackground), &mainBackground);
  ptz.SetBackgroundSource(&ptzBackground);
  EXPECT_EQ(CButtonST::BackgroundSource(), &mainBackground);
  // The source was set through a CButtonPTZ and is read back through CButtonST2, so those two
  // share one source, apart from that of CButtonST.
  EXPECT_EQ(CButtonST2::BackgroundSource(), &ptzBackground) << "each class keeps its own";

  // The button starts at x = 30 in the host, so its column 0 shows background column 30 and its
  // column 19 shows column 49.
  QImage shot = test::Render(st);
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(30, 100, 50), 0));
  EXPECT_TRUE(Near(Pixel(shot, 19, 5), QColor(49, 100, 50), 0));
  shot = test::Render(ptz);
  EXPECT_TRUE(Near(Pixel(shot, 3, 3), QColor(5, 6, 7), 0));
  // The sources belong to the classes and outlive this test, while the pixmaps are locals. Left
  // set, they would point at destroyed pixmaps in later tests.
  st.SetBackgroundSource(nullptr);
  ptz.SetBackgroundSource(nullptr);
}

TEST(CCorlorButton, TooltipText) {
  CButtonST b;
  b.SetTooltipText(QString(), true);
  EXPECT_TRUE(b.toolTip().isEmpty()) << "empty text does nothing";
  b.SetTooltipText(QStringLiteral("Save"), true);
  EXPECT_EQ(b.toolTip(), QStringLiteral("Save"));
  // An inactive tooltip keeps its new text for TooltipText but clears the widget's own toolTip, so
  // Qt has nothing to show.
  b.SetTooltipText(QStringLiteral("Save all"), false);
  EXPECT_TRUE(b.toolTip().isEmpty());
  EXPECT_EQ(b.TooltipText(), QStringLiteral("Save all"));
  EXPECT_FALSE(b.TooltipActive());
}

}  // namespace
}  // namespace palomer::ui
