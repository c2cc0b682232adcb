// The bitmap slider: position and pixel arithmetic, dragging with an offset,
// and the posted moving/moved notices.
#include <gtest/gtest.h>

#include <QPainter>

#include <utility>
#include <vector>

#include "ui/bitmap_slider.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

constexpr int kThumb20 = 90201;   // 20 x 11 thumb
constexpr int kThumb11 = 90202;   // 11 x 11 thumb
constexpr int kChannel = 90203;   // 220 x 11 channel
constexpr int kActive = 90204;    // 220 x 11 active channel
constexpr int kKeyThumb = 90205;  // 20 x 11 thumb with a magenta key colour

class BitmapSlider : public testing::Test {
 protected:
  // gtest runs this once before the first test of the suite, so the tests share these pictures.
  // The sliders ask for them by id alone, so the ids must be registered before a SetThumbBitmaps
  // or SetChannelBitmaps call.
  static void SetUpTestSuite() {
    test::RegisterPicture(kThumb20, kBitmapType, test::Solid({20, 11}, QColor(200, 200, 200)));
    test::RegisterPicture(kThumb11, kBitmapType, test::Solid({11, 11}, QColor(200, 200, 200)));
    test::RegisterPicture(kChannel, kBitmapType, test::Solid({220, 11}, QColor(10, 10, 60)));
    test::RegisterPicture(kActive, kBitmapType, test::Solid({220, 11}, QColor(20, 150, 210)));
    QImage keyed = test::Solid({20, 11}, QColor(255, 0, 255));
    // Columns 5 to 14 become light, leaving five magenta columns at each end. The painter is a
    // temporary, so it has finished with the image before the picture is registered on the next
    // line.
    QPainter(&keyed).fillRect(5, 0, 10, 11, QColor(250, 250, 250));
    test::RegisterPicture(kKeyThumb, kBitmapType, keyed);
  }
};

// Records both signals in one log, so their relative order can be checked. The lambdas hold this
// object's address, so it must stay where it was built and must not outlive its connections.
struct Notices {
  std::vector<std::pair<char, int>> log;  // 'm' moving, 'M' moved
  QMetaObject::Connection a, b;
  explicit Notices(CBitmapSlider& s) {
    a = QObject::connect(&s, &CBitmapSlider::moving, [this](int, int pos) { log.emplace_back('m', pos); });
    b = QObject::connect(&s, &CBitmapSlider::moved, [this](int, int pos) { log.emplace_back('M', pos); });
  }
  // The slider lives on after a Notices object goes, so without the disconnects a later signal
  // would write to a destroyed log.
  ~Notices() {
    QObject::disconnect(a);
    QObject::disconnect(b);
  }
};

TEST_F(BitmapSlider, ThumbCentreAndPositionArithmetic) {
  struct Case {
    int width, margin, thumb, min, max, pos, centre;
  } cases[] = {
      {220, 0, kThumb20, 0, 100, 50, 110},   // 0 + int(200 * 0.5) + 10
      {220, 0, kThumb20, 0, 100, 0, 10},
      {220, 0, kThumb20, 0, 100, 100, 210},
      {220, 0, kThumb20, 0, 100, 33, 76},    // int(200 * 0.33) = 66
      {220, 5, kThumb20, 0, 100, 50, 110},   // 5 + int(190 * 0.5) + 10
      {220, 0, kThumb20, -50, 50, 0, 110},
      {220, 0, kThumb11, 0, 0xFFFF, 0x3FFF, 57},  // int(209 * 0.24999) + 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " m" << c.margin << " p" << c.pos);
    CBitmapSlider s;
    s.resize(c.width, 11);
    // The margin applies on the left and right only. With 5 on each side the centre's travel is
    // 220 - 10 - 20 = 190 pixels, yet position 50 still lands on 110.
    s.SetMargin(c.margin, 0, c.margin, 0);
    ASSERT_TRUE(s.SetThumbBitmaps(c.thumb));
    s.SetRange(c.min, c.max);
    EXPECT_EQ(s.ThumbCentre(c.pos), c.centre);
    // A pixel maps back onto a position whose centre is that pixel or just before.
    const int back = s.PosFromCoordinate(c.centre);
    // Both directions truncate, so a round trip may lose a pixel. In the last case centre 57 gives
    // int(52 / 209 * 65535) = 16305, whose centre is int(51.99) + 5 = 56.
    EXPECT_LE(std::abs(s.ThumbCentre(back) - c.centre), 2);
  }
  CBitmapSlider s;
  s.resize(220, 11);
  s.SetThumbBitmaps(kThumb20);
  EXPECT_EQ(s.PosFromCoordinate(110), 50);   // (110 - 10) / 200 * 100
  EXPECT_EQ(s.PosFromCoordinate(11), 0);     // truncated toward zero
  EXPECT_EQ(s.PosFromCoordinate(0), -5);     // the caller clamps
}

// No range is set before the loop, so the cases check the default range of 0 to 100. The last case
// leaves the position at 0, which the check after SetRange relies on.
TEST_F(BitmapSlider, SetPosClampsToTheRange) {
  CBitmapSlider s;
  struct Case {
    int in, out;
  } cases[] = {{150, 100}, {-5, 0}, {42, 42}, {100, 100}, {0, 0}};
  for (const Case& c : cases) {
    s.SetPos(c.in);
    EXPECT_EQ(s.GetPos(), c.out) << c.in;
  }
  s.SetRange(10, 20);
  EXPECT_EQ(s.GetPos(), 0) << "a new range does not re-clamp the position";
  // SetPageSize returns the size it replaces: first the initial 20, then the 5 set here.
  EXPECT_EQ(s.SetPageSize(5), 20);
  EXPECT_EQ(s.SetPageSize(7), 5);
}

// One slider goes through all the cases, so each starts at the position the one before it left.
// Reordering them changes the expected numbers.
TEST_F(BitmapSlider, DragsAndNotices) {
  test::Host host;
  // The slider is declared after its parent and so is destroyed first. The other way round, the
  // host would delete a child that lives on the stack.
  CBitmapSlider s(&host);
  s.SetDlgCtrlID(336);
  s.setGeometry(10, 10, 220, 11);
  s.SetThumbBitmaps(kThumb20);
  s.SetPos(50);  // centre 110
  s.show();
  // Notices drops the control id, so this separate connection keeps the one from the last moved
  // signal for the check after the loop.
  int id = -1;
  QObject::connect(&s, &CBitmapSlider::moved, [&](int i, int) { id = i; });

  struct Step {
    const char* what;
    std::function<void()> act;
    int pos;
    std::vector<std::pair<char, int>> notices;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A press at 113 is 3 right of centre 110, and that 3 is subtracted from later moves: 133 - 3 =
  // 130 gives (130 - 10) / 200 * 100 = 60. The second case starts at 40, centre 90, so 170 misses
  // the thumb and becomes the new centre, position 80. Pixel 260 would give 125, which is clamped
  // to 100; as the position is unchanged, no moving notice follows. A release still gives a moved
  // notice.
  const Case cases[] = {
      {"press 3 right of the centre keeps the offset",
       {{"press", [&] { test::Press(s, {113, 5}); }, 50, {}},
        {"move 20 right", [&] { test::Move(s, {133, 5}, Qt::LeftButton); }, 60, {{'m', 60}}},
        {"move back", [&] { test::Move(s, {93, 5}, Qt::LeftButton); }, 40, {{'m', 40}}},
        {"release", [&] { test::Release(s, {93, 5}); }, 40, {{'M', 40}}}}},
      {"press away from the thumb jumps there",
       {{"press", [&] { test::Press(s, {170, 5}); }, 80, {{'m', 80}}},
        {"release", [&] { test::Release(s, {170, 5}); }, 80, {{'M', 80}}}}},
      {"beyond the end the thumb stops and nothing more is posted",
       {{"press", [&] { test::Press(s, {210, 5}); }, 100, {{'m', 100}}},
        {"past the end", [&] { test::Move(s, {260, 5}, Qt::LeftButton); }, 100, {}},
        {"further", [&] { test::Move(s, {400, 5}, Qt::LeftButton); }, 100, {}},
        {"before the start", [&] { test::Move(s, {-40, 5}, Qt::LeftButton); }, 0, {{'m', 0}}},
        {"further before", [&] { test::Move(s, {-90, 5}, Qt::LeftButton); }, 0, {}},
        {"release outside", [&] { test::Release(s, {-90, 5}); }, 0, {{'M', 0}}}}},
      {"moves without a press do nothing",
       {{"move", [&] { test::Move(s, {50, 5}); }, 0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      // A fresh log for each step holds just that step's notices. It must live past Settle,
      // because that is when they arrive.
      Notices notices(s);
      step.act();
      EXPECT_TRUE(notices.log.empty()) << "notices are posted, not sent";
      test::Settle();
      EXPECT_EQ(s.GetPos(), step.pos);
      EXPECT_EQ(notices.log, step.notices);
    }
  }
  EXPECT_EQ(id, 336);
  EXPECT_FALSE(s.IsDragging());
}

TEST_F(BitmapSlider, DisabledSliderIgnoresTheMouse) {
  test::Host host;
  CBitmapSlider s(&host);
  s.setGeometry(10, 10, 220, 11);
  s.SetThumbBitmaps(kThumb20);
  s.show();
  Notices notices(s);
  s.Enable(false);
  test::Press(s, {150, 5});
  test::Move(s, {160, 5}, Qt::LeftButton);
  test::Release(s, {160, 5});
  test::Settle();
  EXPECT_EQ(s.GetPos(), 0);
  EXPECT_TRUE(notices.log.empty());

  // Disabling during a drag ends it; the release then posts nothing.
  s.Enable(true);
  // Pixel 150 is far from the thumb at position 0, so the press itself jumps to (150 - 10) / 200 *
  // 100 = 70 and posts one moving notice. That notice still arrives after the slider is disabled;
  // only the moved notice is missing.
  test::Press(s, {150, 5});
  EXPECT_TRUE(s.IsDragging());
  s.Enable(false);
  EXPECT_FALSE(s.IsDragging());
  test::Release(s, {150, 5});
  test::Settle();
  EXPECT_EQ(notices.log, (std::vector<std::pair<char, int>>{{'m', 70}}));
}

TEST_F(BitmapSlider, PaintsChannelActivePartAndKeyedThumb) {
  test::Host host;
  CBitmapSlider s(&host);
  s.setGeometry(10, 10, 220, 11);
  ASSERT_TRUE(s.SetChannelBitmaps(kChannel, kActive));
  // The 0 stands for no active thumb picture, which is accepted, while an id that cannot be found
  // fails the call, as the last check shows.
  ASSERT_TRUE(s.SetThumbBitmaps(kKeyThumb, 0, true, 0xFF00FF));
  s.ShowFocusRect(false);
  s.SetPos(50);
  s.show();
  // At position 50 the thumb covers columns 100 to 119, with its key colour in 100 to 104 and 115
  // to 119. Pixels 102 and 117 therefore look through it, and show that the active part ends
  // somewhere beneath the thumb.
  const QImage shot = test::Shoot(s, QStringLiteral("bitmap_slider"));
  EXPECT_TRUE(test::Near(test::Pixel(shot, 40, 5), QColor(20, 150, 210), 0)) << "active part";
  EXPECT_TRUE(test::Near(test::Pixel(shot, 180, 5), QColor(10, 10, 60), 0)) << "channel";
  EXPECT_TRUE(test::Near(test::Pixel(shot, 110, 5), QColor(250, 250, 250), 0)) << "thumb";
  // The thumb's key colour shows the channel under it.
  EXPECT_TRUE(test::Near(test::Pixel(shot, 102, 5), QColor(20, 150, 210), 0));
  EXPECT_TRUE(test::Near(test::Pixel(shot, 117, 5), QColor(10, 10, 60), 0));
  // A thumb drawn without its key would leave 10 x 11 = 110 magenta pixels.
  EXPECT_EQ(test::CountColour(shot, QColor(255, 0, 255)), 0);

  EXPECT_FALSE(s.SetChannelBitmaps(9999)) << "missing bitmap";
  EXPECT_TRUE(s.SetChannelBitmaps(0)) << "0 releases the set";
  EXPECT_FALSE(s.SetThumbBitmaps(kThumb20, 9999)) << "a missing active bitmap fails the set";
}

TEST_F(BitmapSlider, KeyColourFromAPixel) {
  CBitmapSlider s;
  s.resize(220, 11);
  s.SetChannelBitmaps(kChannel);
  // Key taken from pixel (0, 0) of the thumb: its magenta ends vanish.
  ASSERT_TRUE(s.SetThumbBitmaps(kKeyThumb, 0, true, CBitmapSlider::kColourAtPixel, 0, 0));
  s.SetPos(50);
  // The slider has no parent and is not shown; rendering it directly is enough here.
  const QImage shot = test::Render(s);
  EXPECT_EQ(test::CountColour(shot, QColor(255, 0, 255)), 0);
  EXPECT_TRUE(test::Near(test::Pixel(shot, 110, 5), QColor(250, 250, 250), 0));
}

}  // namespace
}  // namespace palomer::ui
