// Alarm.dat: the alarm polling page's last choices, one line without a line
// end: "(" interval index ")" then "MD1"/"MD0" and "IO1"/"IO0", for example
// "(2)MD1IO0". The page reads it when it opens; the program never reads it
// at start.
#pragma once

#include <string>

namespace platform::files {
class ReplaceTurn;
}

namespace palomer {

inline constexpr int kAlarmIntervalCount = 5;
// Milliseconds of interval items 0..4 ("3s" ... "20s").
inline constexpr int kAlarmIntervalMs[kAlarmIntervalCount] = {3000, 5000, 10000, 15000, 20000};

struct AlarmPollChoice {
  int index = 1;  // interval item
  bool motion = false;
  bool input = false;
};

std::string FormatAlarmLine(const AlarmPollChoice& choice);
// The choice a line gives: an empty line item 1 and nothing checked;
// otherwise the leading number between the first "(" and the first ")"
// (from the start without "(", none without ")" or when it comes first;
// no number reads 0) as the item when it is 0 to 4, else item 4; motion
// checked when the line holds "MD1", input when it holds "IO1".
AlarmPollChoice ParseAlarmLine(const std::string& line);

// The first line of the file; a missing file is created empty (and gives
// the empty line), an unreadable one gives the empty line.
std::string ReadAlarmFile(const std::string& path);
// Replaces the file with `line` (atomically; with `turn`, in that turn of
// the file, see WriteFileAtomically); false with `error` set when it cannot.
bool WriteAlarmFile(const std::string& path, const std::string& line, std::string* error = nullptr,
                    const platform::files::ReplaceTurn* turn = nullptr);

}  // namespace palomer
