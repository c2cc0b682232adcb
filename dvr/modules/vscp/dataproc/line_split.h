// Line and header-field splitting shared by the message and HDP parsers.
// Everything works on views of received bytes; nothing relies on a
// terminating zero.
#pragma once

#include <optional>
#include <string_view>

namespace vscp {

// Cuts text at the first occurrence of separator (CR LF when empty). line is
// the text before it, rest the text after it. When the separator does not
// occur, the whole text is the line and rest is empty. Returns false when
// the line is empty ("no line").
bool Dataproc_SplitLine(std::string_view text, std::string_view separator, std::string_view* line,
                        std::string_view* rest);

// Splits "name: value" at the first ':'; both sides lose leading and trailing
// spaces and tabs. value is empty-optional when nothing is left. Returns false
// for a line without ':' or with an empty name.
bool Dataproc_SplitHeaderField(std::string_view line, std::string_view* name,
                               std::optional<std::string_view>* value);

// Removes leading and trailing spaces and tabs.
std::string_view TrimSpaces(std::string_view text);

// Position of the first CR LF CR LF in text at or after from, or npos.
std::size_t FindBlankLine(std::string_view text, std::size_t from = 0);

}  // namespace vscp
