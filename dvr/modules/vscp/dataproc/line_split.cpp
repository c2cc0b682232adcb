/*
 * Cuts text into lines, names and values without copying. The results are views into the caller's
 * text, which has to outlive them; a caller walks through lines by passing rest back in as the
 * next text.
 */
#include "modules/vscp/dataproc/line_split.h"

namespace vscp {

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Without this, text of blanks alone would go on to use npos as a position.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool Dataproc_SplitLine(std::string_view text, std::string_view separator, std::string_view* line,
                        std::string_view* rest) {
  if (separator.empty()) separator = "\r\n";
  const auto at = text.find(separator);
  if (at == std::string_view::npos) {
    *line = text;
    *rest = text.substr(text.size());
  } else {
    *line = text.substr(0, at);
    *rest = text.substr(at + separator.size());
  }
  // Both outputs are set even when this is false, so a loop can stop at a blank line with rest
  // already behind it.
  return !line->empty();
}

bool Dataproc_SplitHeaderField(std::string_view line, std::string_view* name,
                               std::optional<std::string_view>* value) {
  // Only the first colon splits: "a: b:c" gives the name "a" and the value "b:c".
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  *name = TrimSpaces(line.substr(0, colon));
  if (name->empty()) return false;
  const auto v = TrimSpaces(line.substr(colon + 1));
  if (v.empty()) {
    value->reset();
  } else {
    *value = v;
  }
  return true;
}

std::size_t FindBlankLine(std::string_view text, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  return text.find("\r\n\r\n", from);
}

}  // namespace vscp
