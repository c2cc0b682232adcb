#include "frame/app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <type_traits>

namespace palomer {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_write_fd{-1};
std::atomic<int> g_first{0};  // the first stop signal caught, 0 while none came
// When the first stop signal came (CLOCK_MONOTONIC, ns), 0 while none came.
std::atomic<long long> g_first_at{0};
struct sigaction g_previous[std::size(kSignals)];

static_assert(std::atomic<int>::is_always_lock_free, "the handlers use it");
static_assert(std::atomic<long long>::is_always_lock_free, "the handlers use it");
constexpr char kSecondSignal[] =
    "palomer: a second stop signal: ending now; what was left open is finished at the next start\n";

// Only async-signal-safe calls from here to the end of the namespace.
long long Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec + 1;  // never 0
}

// The first stop signal starts the stop's hard end and goes into the pipe. One
// that comes within kTogetherSeconds of it belongs to the same stop (a
// service manager sends SIGTERM and SIGHUP together at a logout); one that
// comes later ends the process.
void NoteSignal(int signal) {
  const int saved = errno;
  const long long now = Now();
  long long first_at = 0;
  if (!g_first_at.compare_exchange_strong(first_at, now)) {
    if (now - first_at >= static_cast<long long>(StopSignals::kTogetherSeconds) * 1'000'000'000LL)
      StopHardEnd::EndNow(kSecondSignal, sizeof kSecondSignal - 1, 128 + g_first.load());
    errno = saved;
    return;
  }
  g_first.store(signal);
  StopHardEnd::Start(StopHardEnd::Clock::time_point(std::chrono::nanoseconds(now - 1)), 128 + signal);
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(Stop stop) : stop_(std::move(stop)) {
  int fds[2];
  if (g_write_fd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = fds[0];
  g_write_fd.store(fds[1]);
  g_first.store(0);
  g_first_at.store(0);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  action.sa_handler = &NoteSignal;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) installed_ = false;
    else if (g_previous[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &action, nullptr) != 0)
      installed_ = false;
  }
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadPipe(); });
}

StopSignals::~StopSignals() {
  if (read_fd_ < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  notifier_.reset();
  ::close(g_write_fd.exchange(-1));
  ::close(read_fd_);
}

std::chrono::steady_clock::time_point StopSignals::FirstAt() {
  // The steady clock is CLOCK_MONOTONIC, which the handler reads.
  static_assert(std::is_same_v<std::chrono::steady_clock::duration, std::chrono::nanoseconds>);
  const long long at = g_first_at.load();
  return at == 0 ? std::chrono::steady_clock::now()
                 : std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at - 1));
}

int StopSignals::Caught() {
  ReadPipe();
  return caught_;
}

void StopSignals::ReadPipe() {
  if (read_fd_ < 0) return;
  unsigned char numbers[16];
  int first = 0;
  for (;;) {
    const ssize_t n = ::read(read_fd_, numbers, sizeof numbers);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (first == 0) first = numbers[0];
  }
  if (first == 0 || caught_ != 0) return;
  caught_ = first;
  if (stop_) stop_(caught_);
}

}  // namespace palomer
