#include "ui/image_threads.h"

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace palomer::ui {
namespace {

using namespace std::chrono_literals;

// The longest the start waits for the threads, and each thread for the
// start.
constexpr auto kLongestStart = 10s;

// Each task holds its thread until every task runs, so that each has a
// thread of its own.
struct StartGate {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  bool released = false;
};

}  // namespace

int KeepImageThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // Kept for ever once started (waitForDone, which would end them, is
  // never called).
  pool->setExpiryTimeout(-1);
  const int threads = pool->maxThreadCount();
  auto gate = std::make_shared<StartGate>();
  for (int i = 0; i < threads; ++i)
    pool->start([gate] {
      std::unique_lock<std::mutex> held(gate->lock);
      ++gate->running;
      gate->changed.notify_all();
      gate->changed.wait_for(held, kLongestStart, [&] { return gate->released; });
    });
  std::unique_lock<std::mutex> held(gate->lock);
  gate->changed.wait_for(held, kLongestStart, [&] { return gate->running >= threads; });
  gate->released = true;
  gate->changed.notify_all();
  return gate->running;
}

}  // namespace palomer::ui
