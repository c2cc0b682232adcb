// The bitmap push and toggle button of the playback bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/anger_btn.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

// Runs `act` and returns the button's signals in the order they came, which is what the tests
// compare. Both connections are cut before returning because their lambdas refer to the local
// `log`.
std::vector<std::string> Record(CAngerBtn& b, const std::function<void()>& act) {
  std::vector<std::string> log;
  auto c1 = QObject::connect(&b, &CAngerBtn::toggleButtonState,
                             [&](int state) { log.push_back("state " + std::to_string(state)); });
  auto c2 = QObject::connect(&b, &QAbstractButton::clicked, [&] {
    log.push_back("command");
  });
  act();
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  return log;
}

// Checks which signals a click sends and in what order: a toggle button reports its new state
// before the command. The cases share two buttons and run in sequence, so each toggle case starts
// from the state the one before left.
TEST(CAngerBtn, ToggleAndCommandOrder) {
  test::Host host;
  CAngerBtn sound(&host);
  sound.setGeometry(10, 10, 20, 20);
  sound.SetToggleBitmaps(563, 565);
  sound.show();
  CAngerBtn capture(&host);
  capture.setGeometry(40, 10, 35, 28);
  capture.SetNormalBitmap(240);
  capture.SetHoverBitmap(241);
  capture.show();

  struct Case {
    const char* name;
    CAngerBtn* button;
    std::function<void(CAngerBtn&)> act;
    std::vector<std::string> expected;
    // ToggleState() after the case; -1 is what a push button reports.
    int toggleAfter;
  } cases[] = {
      {"toggle clicked once", &sound,
       [](CAngerBtn& b) {
         test::Press(b);
         test::Release(b);
       },
       {"state 0", "command"}, 0},
      {"toggle clicked again", &sound,
       [](CAngerBtn& b) {
         test::Press(b);
         test::Release(b);
       },
       {"state 1", "command"}, 1},
      {"toggle double click: two clicks", &sound, [](CAngerBtn& b) { test::DoubleClick(b); },
       {"state 0", "command", "state 1", "command"}, 1},
      {"push button: one command on the press, none on the release", &capture,
       [](CAngerBtn& b) {
         test::Press(b);
         test::Release(b);
       },
       {"command"}, -1},
      {"push button double click", &capture, [](CAngerBtn& b) { test::DoubleClick(b); },
       {"command", "command"}, -1},
      {"right button does nothing", &sound,
       [](CAngerBtn& b) {
         test::Press(b, {2, 2}, Qt::RightButton);
         test::Release(b, {2, 2}, Qt::RightButton);
       },
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAngerBtn& b = *c.button;
    std::vector<std::string> log = Record(b, [&] { c.act(b); });
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(b.ToggleState(), c.toggleAfter);
    EXPECT_FALSE(b.isDown()) << "never a pressed look";
  }
}

// A press without a release is enough to send the command, and the state and bitmap have already
// changed by then.
TEST(CAngerBtn, CommandSeesTheNewToggleState) {
  CAngerBtn b;
  b.resize(20, 20);
  b.SetToggleBitmaps(563, 565);
  // Neither a toggle state nor the -1 of a push button, so a handler that never ran would show.
  int seen = -2;
  QObject::connect(&b, &QAbstractButton::clicked, [&] { seen = b.ToggleState(); });
  test::Press(b);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(b.CurrentBitmap(), LoadBitmapResource(565));
}

// Follows one button through its looks: normal, hover without a bitmap, hover with one, and
// toggle. The order matters, since each step builds on the bitmaps set before it.
TEST(CAngerBtn, HoverLooks) {
  test::Host host;
  CAngerBtn b(&host);
  b.setGeometry(10, 10, 35, 28);
  EXPECT_TRUE(b.SetNormalBitmap(242));
  b.show();
  EXPECT_EQ(b.CurrentBitmap(), LoadBitmapResource(242));
  test::Shoot(b, QStringLiteral("anger_button_normal"));

  // Without a hover bitmap the button shows nothing under the pointer.
  test::Enter(b);
  EXPECT_TRUE(b.IsHoverShown());
  EXPECT_TRUE(b.CurrentBitmap().isNull());
  test::Leave(b);
  EXPECT_FALSE(b.IsHoverShown());
  EXPECT_EQ(b.CurrentBitmap(), LoadBitmapResource(242));

  EXPECT_TRUE(b.SetHoverBitmap(243));
  EXPECT_FALSE(b.SetHoverBitmap(9999)) << "a missing bitmap fails";
  // Sets the valid bitmap again after the failed call, so the hover check below does not depend on
  // what a failure leaves behind.
  EXPECT_TRUE(b.SetHoverBitmap(243));
  test::Enter(b);
  EXPECT_EQ(b.CurrentBitmap(), LoadBitmapResource(243));
  test::Shoot(b, QStringLiteral("anger_button_hover"));
  test::Leave(b);

  // A toggle button keeps its state bitmap under the pointer.
  b.SetToggleBitmaps(563, 565);
  test::Enter(b);
  // State 1 shows the first of the two bitmaps, not hover bitmap 243, which is still set.
  EXPECT_EQ(b.CurrentBitmap(), LoadBitmapResource(563));
  test::Shoot(b, QStringLiteral("anger_button_toggle_1"));
}

}  // namespace
}  // namespace palomer::ui
