#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include "ui/paint_pacer.h"

namespace {

using palomer::ui::PaintPacer;

// Counts the passes of the event loop: clients handed over in one pass see
// the same count.
struct LoopTicks {
  LoopTicks() {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
    timer.start();
  }
  QTimer timer;
  long count = 0;
};

struct Client : PaintPacer::Client {
  explicit Client(const LoopTicks& ticks, const QElapsedTimer& clock) : ticks(ticks), clock(clock) {}
  void HandOver() override {
    ++handed;
    tick = ticks.count;
    at_ms = clock.nsecsElapsed() / 1e6;
    if (then) then();
  }
  const LoopTicks& ticks;
  const QElapsedTimer& clock;
  int handed = 0;
  long tick = -1;
  double at_ms = -1;
  std::function<void()> then;
};

bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

// Three clients of one pacer, timed from the start.
struct Three {
  explicit Three(double refresh_hz) : pacer(refresh_hz) { clock.start(); }
  PaintPacer pacer;
  LoopTicks ticks;
  QElapsedTimer clock;
  Client a{ticks, clock}, b{ticks, clock}, c{ticks, clock};
};

TEST(PaintPacer, AQuietPacerHandsOverAtOnceAndGathersWhatComesWithinTheRefresh) {
  Three t(50);  // 20 ms a refresh
  auto& [pacer, ticks, clock, a, b, c] = t;
  ASSERT_EQ(pacer.IntervalNs(), 20'000'000);

  // The refresh runs from a's hand-over, which begins after it is asked
  // for: b goes a refresh after the asking at the earliest, however late a
  // busy machine runs a's hand-over itself.
  const double a_asked = clock.nsecsElapsed() / 1e6;
  pacer.Want(&a);
  ASSERT_TRUE(WaitFor([&] { return a.handed == 1; }));
  // b comes from this thread, c from a player's; both wait for the rest of
  // the refresh and go in one pass.
  pacer.Want(&b);
  std::thread([&] { pacer.Want(&c); }).join();
  ASSERT_TRUE(WaitFor([&] { return b.handed == 1 && c.handed == 1; }));
  EXPECT_GE(b.at_ms - a_asked, 19.0);
  EXPECT_EQ(b.tick, c.tick);
  EXPECT_GT(b.tick, a.tick);

  // After a quiet refresh the next one goes at once again: in the very
  // call that wakes the pacer, with no wait for a timer.
  QTest::qWait(40);
  pacer.Want(&a);
  QCoreApplication::sendPostedEvents(&pacer, QEvent::MetaCall);
  EXPECT_EQ(a.handed, 2) << "waited for a refresh with none pending";
  EXPECT_EQ(b.handed, 1);
  EXPECT_EQ(c.handed, 1);
}

TEST(PaintPacer, AForgottenClientIsNotHandedOverEvenWithinAPass) {
  Three t(60);
  auto& [pacer, ticks, clock, a, b, c] = t;
  pacer.Want(&a);
  pacer.Want(&b);
  pacer.Forget(&a);
  // b's hand-over ends c, which waits behind it in the same pass.
  b.then = [&] { pacer.Forget(&c); };
  pacer.Want(&c);
  ASSERT_TRUE(WaitFor([&] { return b.handed == 1; }));
  QTest::qWait(50);
  EXPECT_EQ(a.handed, 0);
  EXPECT_EQ(c.handed, 0);
}

TEST(PaintPacer, ANestedLoopInAHandOverStrandsNoOne) {
  Three t(100);
  auto& [pacer, ticks, clock, a, b, c] = t;
  // a's hand-over runs a loop of its own (a message box, say) while c comes.
  a.then = [&] {
    if (a.handed > 1) return;
    std::thread([&] { pacer.Want(&c); }).join();
    QEventLoop loop;
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
  };
  pacer.Want(&a);
  pacer.Want(&b);
  ASSERT_TRUE(WaitFor([&] { return a.handed == 1 && b.handed == 1 && c.handed == 1; }));
  QTest::qWait(30);
  EXPECT_EQ(a.handed + b.handed + c.handed, 3);
}

}  // namespace
