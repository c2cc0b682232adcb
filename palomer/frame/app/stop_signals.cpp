#include "frame/app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace palomer {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_write_fd{-1};
struct sigaction g_previous[std::size(kSignals)];

// Only async-signal-safe calls: the number goes into the pipe, nothing else.
void NoteSignal(int signal) {
  const int saved = errno;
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
  struct sigaction action {};
  action.sa_handler = &NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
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
