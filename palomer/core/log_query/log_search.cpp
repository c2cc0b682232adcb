/*
 * Finds the lines of a text log that belong to one day and one kind of event. SearchLogFile loads
 * the whole file and passes it to SearchLog, which cuts it into lines, has SplitLogLine find the
 * fields and asks the LogKindFilter about the event text. The fields are views into the loaded
 * bytes, so they are copied into strings before a row leaves SearchLog. LogKindFilterFor builds
 * the filter from language texts, each compiled into a LogEventPattern of literal and number
 * pieces.
 */
#include "core/log_query/log_search.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace palomer {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of a number conversion starting at text[at] == '%' ("%d", "%02d",
// "%-3u", ...), 0 when none starts there.
std::size_t NumberConversionLength(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == ' ' || text[i] == '0' || text[i] == '#'))
    ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // "%02d" gives 4; "%s" gives 0, and its percent sign is then treated as ordinary text.
  if (i < text.size() && (text[i] == 'd' || text[i] == 'i' || text[i] == 'u')) return i + 1 - at;
  return 0;
}

}  // namespace

bool SplitLogLine(std::string_view line, LogLineFields* fields) {
  constexpr std::string_view::size_type npos = std::string_view::npos;
  const char marks[] = {'(', ' ', ')', '[', ']', '{', '}', '<', '>'};
  std::size_t at[sizeof(marks)];
  for (std::size_t i = 0; i < sizeof(marks); ++i) {
    at[i] = line.find(marks[i]);
    // Each mark must stand after the one before it: "(a b)[c]{d}<e>" has them at 0, 2, 4, 5, 7, 8,
    // 10, 11 and 13, so the event is the one character at 6.
    if (at[i] == npos || (i > 0 && at[i] <= at[i - 1])) return false;
  }
  auto between = [&](std::size_t open, std::size_t close) { return line.substr(at[open] + 1, at[close] - at[open] - 1); };
  fields->date = between(0, 1);
  fields->time = between(1, 2);
  fields->event = between(3, 4);
  fields->device = between(5, 6);
  fields->user = between(7, 8);
  return true;
}

LogEventPattern::LogEventPattern(std::string_view text) {
  std::string literal;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      literal += '%';
      i += 2;
      continue;
    }
    const std::size_t n = text[i] == '%' ? NumberConversionLength(text, i) : 0;
    if (n == 0) {
      literal += text[i++];
      continue;
    }
    // "Ch%d ok" becomes "Ch", a number and " ok". An empty literal is not stored here because an
    // empty piece stands for a number.
    if (!literal.empty()) pieces_.push_back({std::move(literal)});
    literal.clear();
    pieces_.push_back({});
    i += n;
  }
  if (!literal.empty()) pieces_.push_back({std::move(literal)});
}

bool LogEventPattern::MatchAt(std::string_view event, std::size_t at, std::size_t piece) const {
  if (piece == pieces_.size()) return true;
  const Piece& p = pieces_[piece];
  if (!p.literal.empty()) {
    return event.compare(at, p.literal.size(), p.literal) == 0 && event.size() - at >= p.literal.size() &&
           MatchAt(event, at + p.literal.size(), piece + 1);
  }
  // A number: an optional minus sign, then one or more digits; the rest
  // must match after some run of them.
  std::size_t i = at;
  if (i < event.size() && event[i] == '-') ++i;
  std::size_t end = i;
  while (end < event.size() && IsDigit(event[end])) ++end;
  // The longest run is tried first and then shortened, since the next literal may begin with a
  // digit: "%d0" matches "100" only once the number gives back the last 0.
  for (std::size_t stop = end; stop > i; --stop)
    if (MatchAt(event, stop, piece + 1)) return true;
  return false;
}

bool LogEventPattern::FoundIn(std::string_view event) const {
  // Without this test a pattern of no pieces would match at the first character, as MatchAt
  // succeeds when no piece is left.
  if (pieces_.empty()) return false;
  for (std::size_t at = 0; at < event.size(); ++at)
    if (MatchAt(event, at, 0)) return true;
  return false;
}

bool LogKindFilter::Passes(std::string_view event) const {
  if (every_line) return true;
  // With no patterns this is false, so an unknown kind lists nothing.
  return std::any_of(any_of.begin(), any_of.end(), [event](const LogEventPattern& p) { return p.FoundIn(event); });
}

LogKindFilter LogKindFilterFor(int kind, const std::function<std::string(const char* key)>& text) {
  LogKindFilter f;
  auto add = [&](const char* key) { f.any_of.emplace_back(text ? text(key) : std::string()); };
  switch (kind) {
    case 0: f.every_line = true; break;
    case 1: add("IDS_PLAYBACK"); break;
    case 2: add("IDS_PREVIEW"); add("IDS_DISCONNECT"); break;
    case 3: f.any_of.emplace_back("PTZ"); break;
    case 4: add("IDS_RECORD"); break;
    case 5: add("IDS_CAPTURE2"); break;
    case 6: add("IDS_SYSTEM_EXIT"); add("IDS_USER_LOGIN"); break;
    default: break;
  }
  return f;
}

std::vector<LogRow> SearchLog(std::string_view bytes, std::string_view day, const LogKindFilter& filter) {
  std::vector<LogRow> rows;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a line end still counts; start then passes the size and ends the loop.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LogLineFields f;
    if (!SplitLogLine(line, &f) || f.date != day || !filter.Passes(f.event)) continue;
    rows.push_back({std::string(f.user), std::string(f.event), std::string(f.time), std::string(f.device)});
  }
  std::reverse(rows.begin(), rows.end());
  return rows;
}

std::vector<LogRow> SearchLogFile(const std::string& path, std::string_view day, const LogKindFilter& filter) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The file was opened at its end, so the position is its size.
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  // The read may deliver fewer bytes than the size promised; the unread zero bytes are cut off.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return SearchLog(bytes, day, filter);
}

}  // namespace palomer
