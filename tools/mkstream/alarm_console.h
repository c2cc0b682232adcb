// Alarms a simulator raises by hand: lines on standard input such as
// "alarm motion 3" or "alarm sensor 1" (the channel 1-based), and an alarm
// every few seconds (--alarm-every). The program polls it from its main
// loop; it calls back with the kind and the channel.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace mkstream {

enum class AlarmKind { kMotion, kSensor };

class AlarmConsole {
 public:
  using Raise = std::function<void(AlarmKind kind, int channel)>;

  // `every` zero: no timed alarms; else a motion alarm on channel 1 at
  // that period.
  AlarmConsole(Raise raise, std::chrono::seconds every, int channels);

  // Waits up to `wait` for input, raises what it asked for and what is
  // due. Answers bad lines on standard error.
  void Poll(std::chrono::milliseconds wait);

  // "alarm <motion|sensor> <channel>": true with kind and channel (1-based)
  // for a good line.
  static bool Parse(const std::string& line, int channels, AlarmKind* kind, int* channel, std::string* why);

 private:
  void Line(const std::string& line);

  Raise raise_;
  std::chrono::seconds every_;
  int channels_;
  std::chrono::steady_clock::time_point next_;
  bool input_open_ = true;
  std::string pending_;
};

}  // namespace mkstream
