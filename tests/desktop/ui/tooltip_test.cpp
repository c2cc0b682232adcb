// The balloon tip: texts, the four-second auto-hide from the first Show,
// and the owner's end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <memory>

#include "ui/tooltip_ex.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

TEST(CTooltipEx, TextsAreKeptAndCut) {
  CTooltipEx tip;
  EXPECT_EQ(tip.Show(), 0) << "nothing to show before Create";
  tip.SetText(QStringLiteral("Camera 3"));
  tip.SetTitle(QString(300, QLatin1Char('t')));
  // Title and text are both cut to 259 characters, even before the window exists.
  EXPECT_EQ(tip.Title().size(), 259);
  tip.SetText(QString(300, QLatin1Char('x')));
  EXPECT_EQ(tip.Text().size(), 259);
  tip.SetText(QStringLiteral("Camera 3"));
  tip.SetPosition(5, 5);  // no window yet: nothing
  // A position set before Create is dropped and not remembered. The text, in contrast, is kept and
  // carried over into the new window.
  EXPECT_EQ(tip.TrackingPosition(), QPoint());
  QWidget owner;
  ASSERT_NE(tip.Create(&owner, 100, 120), nullptr);
  EXPECT_EQ(tip.Text(), QStringLiteral("Camera 3")) << "the text set before Create is shown";
  EXPECT_EQ(tip.TrackingPosition(), QPoint(100, 120));
  tip.SetPosition(300, 200);
  EXPECT_EQ(tip.TrackingPosition(), QPoint(300, 200));
  EXPECT_FALSE(tip.IsShown());
}

TEST(CTooltipEx, HidesFourSecondsAfterTheFirstShow) {
  QWidget owner;
  CTooltipEx tip;
  tip.Create(&owner, 200, 200);
  tip.SetTitle(QStringLiteral("IDS_TOOLTIPS"));
  tip.SetText(QStringLiteral("Gate camera"));
  QElapsedTimer clock;
  // The clock starts before Show, so the time it measures up to the hiding can't be shorter than
  // the time the balloon was really up.
  clock.start();
  EXPECT_EQ(tip.Show(), 1);
  EXPECT_TRUE(tip.IsShown());
  test::Shoot(*tip.Window(), QStringLiteral("balloon_tooltip"));
  QTest::qWait(1500);
  const int left = tip.HideRemainingMs();
  EXPECT_EQ(tip.Show(), 1);
  // A later Show does not extend the time.
  EXPECT_LE(tip.HideRemainingMs(), left);
  // After a wait of 1500 ms, 2500 of the 4000 ms would be left. The check allows 2600, and a timer
  // restarted by the second Show would be near 4000 and fail.
  EXPECT_LE(tip.HideRemainingMs(), CTooltipEx::kAutoPopMs - 1400);
  EXPECT_TRUE(tip.IsShown());
  QTRY_VERIFY_WITH_TIMEOUT(!tip.IsShown(), 10000);
  // Five milliseconds of slack cover a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), CTooltipEx::kAutoPopMs - 5);
  // A remaining time of -1 means that no hiding is pending.
  EXPECT_EQ(tip.HideRemainingMs(), -1);

  // Shown again after hiding: a new four seconds.
  EXPECT_EQ(tip.Show(), 1);
  EXPECT_GT(tip.HideRemainingMs(), CTooltipEx::kAutoPopMs - 500);
}

TEST(CTooltipEx, OwnerGoingAwayEndsTheBalloon) {
  auto owner = std::make_unique<QWidget>();
  CTooltipEx tip;
  tip.Create(owner.get(), 50, 50);
  tip.Show();
  ASSERT_TRUE(tip.IsShown());
  // Deleting the owner takes the window with it. The tip object lives on, reports no window and
  // refuses to show, as it did before Create.
  owner.reset();
  EXPECT_FALSE(tip.IsShown());
  EXPECT_EQ(tip.Window(), nullptr);
  EXPECT_EQ(tip.Show(), 0);
}

TEST(CTooltipEx, CreateAgainReplacesTheBalloon) {
  QWidget owner;
  CTooltipEx tip;
  tip.Create(&owner, 10, 10);
  tip.Show();
  QWidget* second = tip.Create(&owner, 20, 20);
  EXPECT_EQ(tip.Window(), second);
  EXPECT_FALSE(tip.IsShown()) << "a new balloon starts hidden";
  // The first balloon was shown and had its hiding pending. That countdown must not carry over to
  // the replacement.
  EXPECT_EQ(tip.HideRemainingMs(), -1);
  EXPECT_EQ(tip.Show(), 1);
}

}  // namespace
}  // namespace palomer::ui
