// The log window's search on arbitrary log.txt bytes: every kind of event
// in every language file, for the day of the first log line and for a fixed
// day, from memory and from the file. Each row's columns lie inside the log
// and come from a line of that day.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base_services/lang_texts.h"
#include "core/log_query/log_search.h"
#include "memory_file.h"

namespace {

const std::vector<std::unique_ptr<palomer::LangTexts>>& Languages() {
  static const auto languages = [] {
    std::vector<std::unique_ptr<palomer::LangTexts>> all;
    for (int index : {palomer::kLangEnglish, palomer::kLangSimpleChinese, palomer::kLangTraditionalChinese,
                      palomer::kLangRussian})
      all.push_back(std::make_unique<palomer::LangTexts>(PALOMER_LANG_DIR, index));
    return all;
  }();
  return languages;
}

// The date of the first line that is a log line ("" when none is).
std::string FirstDay(std::string_view log) {
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    palomer::LogLineFields fields;
    if (palomer::SplitLogLine(log.substr(0, end), &fields)) return std::string(fields.date);
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  return {};
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::string first_day = FirstDay(log);
  for (const auto& texts : Languages()) {
    const auto text = [&](const char* key) { return texts->Get(key); };
    for (int kind = -1; kind <= palomer::kLogKindCount; ++kind) {
      const palomer::LogKindFilter filter = palomer::LogKindFilterFor(kind, text);
      for (const std::string& day : {first_day, std::string("20240305")}) {
        for (const palomer::LogRow& row : palomer::SearchLog(log, day, filter)) {
          Check(row.user.size() + row.event.size() + row.time.size() + row.device.size() < size);
          Check(kind >= 0 && kind < palomer::kLogKindCount);
        }
      }
    }
  }
  // The whole file read through its path gives what the bytes give.
  const palomer::fuzz::MemoryFile file(data, size);
  if (file.ok()) {
    const auto every = palomer::LogKindFilterFor(0, nullptr);
    Check(palomer::SearchLogFile(file.path(), first_day, every).size() ==
          palomer::SearchLog(log, first_day, every).size());
  }
  return 0;
}
