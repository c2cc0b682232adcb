/*
 * Builds the operator's notice about a damaged or unreadable state file as a list of sentences,
 * which are then joined by line breaks for a message or by blanks for the log. The facts come from
 * a finished StateFileCheck; the file itself is not opened here.
 */
#include "base_services/state_file_notice.h"

#include <filesystem>

#include "base_services/lang_texts.h"

namespace palomer {
namespace {

std::string Join(const std::vector<std::string>& sentences, const char* between) {
  std::string out;
  for (const std::string& s : sentences) {
    // An empty sentence, such as an empty recovered text, leaves no doubled separator.
    if (s.empty()) continue;
    if (!out.empty()) out += between;
    out += s;
  }
  return out;
}

}  // namespace

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string FullPath(const std::string& path) {
  std::error_code ec;
  return std::filesystem::absolute(path, ec).lexically_normal().string();
}

std::vector<std::string> DamagedFileNotice(const TextLookup& text, const std::string& file,
                                           const StateFileCheck& check, const std::string& recovered) {
  // An unreadable file was neither parsed nor copied aside, so this case comes first and leaves
  // recovered out.
  if (!check.read_error.empty())
    return {FillFormat(text("IDS_MSGFILEUNREADABLE"), {FullPath(file), check.read_error}),
            FillFormat(text("IDS_MSGFILELEFTASIS"), {FileName(LastGoodName(file))})};
  std::vector<std::string> lines{FillFormat(text("IDS_MSGFILEDAMAGED"), {FileName(file)}), recovered};
  if (!check.damaged_copy.empty())
    lines.push_back(FillFormat(text("IDS_MSGFILEKEPTAS"), {FullPath(check.damaged_copy)}));
  else
    lines.push_back(FillFormat(text("IDS_MSGFILENOTKEPT"), {check.copy_error}));
  return lines;
}

std::string AsMessage(const std::vector<std::string>& sentences) { return Join(sentences, "\n"); }

std::string AsLogEvent(const std::vector<std::string>& sentences) { return Join(sentences, " "); }

}  // namespace palomer
