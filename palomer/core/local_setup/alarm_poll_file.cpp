/*
 * Reads, writes and translates the single line that keeps the alarm polling choices. Formatting
 * and parsing are pure string work, apart from the file access, and parsing turns whatever it is
 * given into a valid choice, so callers need no error path for a damaged line.
 */
#include "core/local_setup/alarm_poll_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "files/atomic_file.h"

namespace palomer {

std::string FormatAlarmLine(const AlarmPollChoice& choice) {
  return "(" + std::to_string(choice.index) + ")" + (choice.motion ? "MD1" : "MD0") + (choice.input ? "IO1" : "IO0");
}

namespace {

// The leading decimal number of `text` as the C library reads one (blanks,
// a sign, digits); 0 without one; `out_of_range` beyond int.
long LeadingNumber(const std::string& text, bool* out_of_range) {
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise be taken for this number's.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  *out_of_range = errno == ERANGE || value > INT_MAX || value < INT_MIN;
  return end == text.c_str() ? 0 : value;
}

}  // namespace

// "(2)MD1IO0" gives inner "2", so item 2 with motion on and input off. "(9)" and "(-1)" both end
// at item 4, while "()" reads as 0.
AlarmPollChoice ParseAlarmLine(const std::string& line) {
  AlarmPollChoice choice;
  if (line.empty()) return choice;
  const std::size_t open = line.find('(');
  const std::size_t close = line.find(')');
  const std::size_t from = open == std::string::npos ? 0 : open + 1;
  std::string inner;
  // With ")3(" from is 3 and close is 0; without this test the length would wrap round to a huge
  // unsigned value.
  if (close != std::string::npos && close >= from) inner = line.substr(from, close - from);
  bool out_of_range = false;
  const long number = LeadingNumber(inner, &out_of_range);
  choice.index = !out_of_range && number >= 0 && number < kAlarmIntervalCount ? static_cast<int>(number)
                                                                                : kAlarmIntervalCount - 1;
  choice.motion = line.find("MD1") != std::string::npos;
  choice.input = line.find("IO1") != std::string::npos;
  return choice;
}

std::string ReadAlarmFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Append mode creates a missing file but does not empty one that exists and merely could not
    // be read.
    std::ofstream create(path, std::ios::binary | std::ios::app);
    return {};
  }
  std::string line;
  std::getline(in, line);
  // Binary mode keeps the carriage return of a CRLF line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool WriteAlarmFile(const std::string& path, const std::string& line, std::string* error,
                    const platform::files::ReplaceTurn* turn) {
  return platform::files::WriteFileAtomically(path, line, 0644, platform::files::ModePolicy::kKeepExisting, error,
                                              turn);
}

}  // namespace palomer
