#include "core/users/cut_saves_notice.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base_services/lang_texts.h"
#include "base_services/state_file.h"
#include "base_services/state_file_notice.h"
#include "core/users/operator_context.h"
#include "core/users/operator_notice.h"

namespace palomer {
namespace {

// One line a save: when, the file and what it held, split by tabs (none
// of them holds a tab or a line end once cleaned).
std::string Clean(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) stamp[0] = '\0';
  return stamp;
}

}  // namespace

std::string CutSavesNoteOf(const std::string& data_folder) { return data_folder + "saves-cut-at-stop.txt"; }

void TellSavesCutAtStop(const OperatorContext& op, const std::vector<DataFolderSaves::UnderWaySave>& cut) {
  if (cut.empty()) return;
  const TextLookup text = TextsOf(op);
  const std::string when = LocalTime(std::time(nullptr));
  std::ostringstream note;
  for (const DataFolderSaves::UnderWaySave& save : cut) {
    const std::string file = FullPath(save.file);
    const std::string sentence = FillFormat(text("IDS_MSGSAVECUTATSTOP"), {file, save.what});
    std::fprintf(stderr, "palomer: %s\n", sentence.c_str());
    LogForOperator(op, {sentence});
    note << Clean(when) << '\t' << Clean(file) << '\t' << Clean(save.what) << '\n';
  }
  // Appended: a stop that tells its cut saves before the last run's were
  // told keeps both.
  std::ofstream(CutSavesNoteOf(op.DataFolder()), std::ios::binary | std::ios::app) << note.str();
}

void TellSavesCutLastRun(const OperatorContext& op, QWidget* parent) {
  const std::string path = CutSavesNoteOf(op.DataFolder());
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return;
  ::unlink(path.c_str());
  const TextLookup text = TextsOf(op);
  std::vector<std::string> sentences;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    sentences.push_back(FillFormat(text("IDS_MSGSAVECUTLASTRUN"),
                                   {line.substr(first + 1, second - first - 1), line.substr(0, first),
                                    line.substr(second + 1)}));
  }
  if (sentences.empty()) return;
  for (const std::string& s : sentences) std::fprintf(stderr, "palomer: %s\n", s.c_str());
  TellOperator(op, parent, sentences);
}

}  // namespace palomer
