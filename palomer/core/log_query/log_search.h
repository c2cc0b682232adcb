// Searching the operation log (log.txt) for the lines of one day and one
// kind of event. A line is "(" date " " time ")" "[" event "]" "{" device
// "}" "<" user ">", ended by CR CR LF or CR LF; each field lies between the
// first occurrence of its opening and closing mark. A line lacking a mark,
// or whose marks stand out of order, is not a log line and is skipped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace palomer {

// The five fields of one log line (views into the line).
struct LogLineFields {
  std::string_view date, time, event, device, user;
};
// False for a line that lacks a mark or holds them out of order.
bool SplitLogLine(std::string_view line, LogLineFields* fields);

// One text an event text is tested for. Texts written with a number keep
// their placeholder in the language file ("Record channel %d"): a number
// conversion (%d, %i, %u with flags and width) matches any run of digits,
// "%%" a percent sign. An empty text matches nothing.
class LogEventPattern {
 public:
  explicit LogEventPattern(std::string_view text);
  // True when the text occurs anywhere in `event`.
  bool FoundIn(std::string_view event) const;

 private:
  struct Piece {
    std::string literal;  // empty for a number
  };
  bool MatchAt(std::string_view event, std::size_t at, std::size_t piece) const;
  std::vector<Piece> pieces_;
};

// Which lines a kind of event lists: every line, or those whose event text
// holds one of the patterns.
struct LogKindFilter {
  bool every_line = false;
  std::vector<LogEventPattern> any_of;
  bool Passes(std::string_view event) const;
};

// The kinds of the log window's drop-down list, 0..6: all; local player;
// live view; PTZ; recording; snapshot; system. `text` gives a key's
// language text. An index outside 0..6 lists nothing.
constexpr int kLogKindCount = 7;
LogKindFilter LogKindFilterFor(int kind, const std::function<std::string(const char* key)>& text);

// One listed line: the four columns of the result list.
struct LogRow {
  std::string user, event, time, device;
};

// The lines of `bytes` whose date equals `day` ("YYYYmmdd") and whose event
// passes `filter`, the last line of the file first.
std::vector<LogRow> SearchLog(std::string_view bytes, std::string_view day, const LogKindFilter& filter);
// The same over a file read once; a file that cannot be read gives no rows.
std::vector<LogRow> SearchLogFile(const std::string& path, std::string_view day, const LogKindFilter& filter);

}  // namespace palomer
