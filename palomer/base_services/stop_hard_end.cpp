#include "base_services/stop_hard_end.h"

#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <type_traits>

namespace palomer {
namespace {

// -1: no StopHardEnd keeps the process's end; 0: one keeps it, no stop
// started it; above 0: started, the status to end with.
std::atomic<int> g_state{-1};
// When the process ends (CLOCK_MONOTONIC, ns), once started.
std::atomic<long long> g_end_at{0};
// Wakes the keeping thread: a start, or the keeper's destruction.
sem_t g_wake;

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use it");
static_assert(std::atomic<long long>::is_always_lock_free, "signal handlers use it");
// The steady clock is CLOCK_MONOTONIC, which the keeping thread sleeps by.
static_assert(std::is_same_v<StopHardEnd::Clock::duration, std::chrono::nanoseconds>);
static_assert(StopHardEnd::kLimit == std::chrono::seconds(10), "the line below tells the limit");
constexpr char kLimitReached[] =
    "palomer: the stop did not end the program within 10 s: ending now; what was left open is finished at the next "
    "start\n";

void KeepTheEnd() {
  while (::sem_wait(&g_wake) != 0 && errno == EINTR) {
  }
  const int status = g_state.load();
  if (status <= 0) return;  // the keeper went without a stop
  const long long end = g_end_at.load();
  const timespec at{static_cast<time_t>(end / 1'000'000'000LL), static_cast<long>(end % 1'000'000'000LL)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
  StopHardEnd::EndNow(kLimitReached, sizeof kLimitReached - 1, status);
}

}  // namespace

StopHardEnd::StopHardEnd() {
  int nobody = -1;
  if (!g_state.compare_exchange_strong(nobody, 0)) return;
  if (::sem_init(&g_wake, 0, 0) != 0) {
    g_state.store(-1);
    return;
  }
  try {
    watch_ = std::thread(&KeepTheEnd);
  } catch (...) {
    ::sem_destroy(&g_wake);
    g_state.store(-1);
    return;
  }
  keeping_ = true;
}

StopHardEnd::~StopHardEnd() {
  if (!keeping_) return;
  int not_started = 0;
  if (!g_state.compare_exchange_strong(not_started, -1)) {
    // A stop under way keeps its end to the process's end.
    watch_.detach();
    return;
  }
  ::sem_post(&g_wake);
  watch_.join();
  ::sem_destroy(&g_wake);
}

bool StopHardEnd::Start(Clock::time_point asked, int status) noexcept {
  if (status <= 0) return false;
  int not_started = 0;
  if (!g_state.compare_exchange_strong(not_started, status)) return false;
  g_end_at.store(std::chrono::duration_cast<std::chrono::nanoseconds>((asked + kLimit).time_since_epoch()).count());
  ::sem_post(&g_wake);
  return true;
}

bool StopHardEnd::Started() noexcept { return g_state.load() > 0; }

void StopHardEnd::EndNow(const char* line, std::size_t length, int status) noexcept {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
  ::_exit(status);
}

}  // namespace palomer
