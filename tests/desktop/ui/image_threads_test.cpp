// Qt's picture threads, started and kept at start: once every descriptor is
// taken, the pictures Qt scales and converts on several threads are still
// made, also after the pool's idle time has passed, with either event
// dispatcher (a thread started then could make no wake-up and would end
// the program).
#include "ui/image_threads.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QThreadPool>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/descriptors_taken.h"

namespace palomer::ui {
namespace {

using namespace std::chrono_literals;

// Exit codes of the child that runs the case.
enum : int { kDrawn = 0, kNotAllStarted = 2, kNotTaken = 3, kWrongPicture = 4 };

// Keeps the threads, lets more than the pool's idle time pass, takes every
// descriptor and draws: a scale and a conversion of a picture large enough
// for Qt to split over its threads.
[[noreturn]] void KeepThenDrawWithEveryDescriptorTaken() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(100);  // idle threads would end 0.1 s after their work
  if (KeepImageThreads() != pool->maxThreadCount()) std::_Exit(kNotAllStarted);
  std::this_thread::sleep_for(500ms);
  test::DescriptorsTaken taken;
  if (!taken.taken()) std::_Exit(kNotTaken);
  QImage picture(4000, 3000, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  const QImage scaled = picture.scaled(2000, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage converted = picture.convertToFormat(QImage::Format_RGB888);
  if (scaled.pixelColor(1000, 750) != QColor(Qt::red) || converted.pixelColor(3999, 2999) != QColor(Qt::red))
    std::_Exit(kWrongPicture);
  std::_Exit(kDrawn);
}

class ImageThreads : public ::testing::TestWithParam<const char*> {};

TEST_P(ImageThreads, PicturesAreDrawnOnTheKeptThreadsWithEveryDescriptorTaken) {
  // A child of its own that starts afresh (its pool has no thread yet), with
  // the dispatcher chosen.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (std::string(GetParam()) == "without_glib")
    setenv("QT_NO_GLIB", "1", 1);
  else
    unsetenv("QT_NO_GLIB");
  EXPECT_EXIT(KeepThenDrawWithEveryDescriptorTaken(), ::testing::ExitedWithCode(kDrawn), "");
  unsetenv("QT_NO_GLIB");
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, ImageThreads, ::testing::Values("with_glib", "without_glib"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace palomer::ui
