// What the operator is told when a stored state file did not read whole:
// which file, what the program goes on with, and where the original bytes
// are. The texts are language texts; the same words go to log.txt as one
// line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base_services/state_file.h"

namespace palomer {

// The text of a language key.
using TextLookup = std::function<std::string(std::string_view key)>;

// The last part of a path, and the whole path from the root.
std::string FileName(const std::string& path);
std::string FullPath(const std::string& path);

// The notice's sentences: the file (by its name) is damaged, `recovered`,
// and where its original content is kept, as a full path (or that it could
// not be kept and is held). For a file that could not be read: the file,
// as a full path, the system's reason, and that neither it nor its last
// good copy is written during the run.
std::vector<std::string> DamagedFileNotice(const TextLookup& text, const std::string& file,
                                           const StateFileCheck& check, const std::string& recovered);

// Sentences for a message box: one per line.
std::string AsMessage(const std::vector<std::string>& sentences);
// The same for a log line: separated by blanks.
std::string AsLogEvent(const std::vector<std::string>& sentences);

}  // namespace palomer
