#include "alarm_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace mkstream {

AlarmConsole::AlarmConsole(Raise raise, std::chrono::seconds every, int channels)
    : raise_(std::move(raise)), every_(every), channels_(channels), next_(std::chrono::steady_clock::now() + every) {}

bool AlarmConsole::Parse(const std::string& line, int channels, AlarmKind* kind, int* channel, std::string* why) {
  std::istringstream in(line);
  std::string word, what, extra;
  int number = 0;
  if (!(in >> word) || word != "alarm" || !(in >> what) || !(in >> number) || (in >> extra)) {
    if (why) *why = "say: alarm motion|sensor CHANNEL";
    return false;
  }
  if (what != "motion" && what != "sensor") {
    if (why) *why = "the alarm is motion or sensor";
    return false;
  }
  if (number < 1 || number > channels || number > 16) {
    if (why) *why = "the channel is 1 to " + std::to_string(channels < 16 ? channels : 16);
    return false;
  }
  if (kind) *kind = what == "motion" ? AlarmKind::kMotion : AlarmKind::kSensor;
  if (channel) *channel = number;
  return true;
}

void AlarmConsole::Line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  AlarmKind kind{};
  int channel = 0;
  std::string why;
  if (!Parse(line, channels_, &kind, &channel, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return;
  }
  raise_(kind, channel);
  std::fprintf(stderr, "raised a %s alarm on channel %d\n", kind == AlarmKind::kMotion ? "motion" : "sensor",
               channel);
}

void AlarmConsole::Poll(std::chrono::milliseconds wait) {
  const auto now = std::chrono::steady_clock::now();
  if (every_.count() > 0 && now >= next_) {
    raise_(AlarmKind::kMotion, 1);
    next_ = now + every_;
  }
  if (!input_open_) {
    ::usleep(static_cast<useconds_t>(wait.count() * 1000));
    return;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (r <= 0) return;
  char buffer[512];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    input_open_ = false;  // standard input ended: timed alarms only
    return;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    Line(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  if (pending_.size() > 4096) pending_.clear();
}

}  // namespace mkstream
