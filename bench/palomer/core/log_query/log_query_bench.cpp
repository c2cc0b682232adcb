// Time to search a 500,000-line operation log for one day and one kind of
// event (the log query window's search), against reading the same file line
// by line with std::getline in the same run. Prints both times and their
// ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/log_query/log_search.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kTexts[] = {"User login", "Live view", "Disconnect channel %d", "PTZ up",
                              "Record channel %d", "Snapshot channel %d", "Playback channel %d", "Exit"};

std::string KeyText(const char* key) {
  const std::string k = key;
  if (k == "IDS_PLAYBACK") return "Playback channel %d";
  if (k == "IDS_RECORD") return "Record channel %d";
  if (k == "IDS_PREVIEW") return "Live view";
  if (k == "IDS_DISCONNECT") return "Disconnect channel %d";
  if (k == "IDS_CAPTURE2") return "Snapshot";
  if (k == "IDS_SYSTEM_EXIT") return "Exit";
  if (k == "IDS_USER_LOGIN") return "User login";
  return {};
}

// Ten days of 50,000 lines each, every kind of event, CR CR LF.
void WriteLog(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  char line[160];
  for (int i = 0; i < lines; ++i) {
    const int day = 1 + i / (lines / 10);
    const int second = i % 86400;
    std::string event = kTexts[i % 8];
    const auto at = event.find("%d");
    if (at != std::string::npos) event.replace(at, 2, std::to_string(1 + i % 16));
    std::snprintf(line, sizeof(line), "(202403%02d %02d:%02d:%02d)[%s]{192.168.1.%d}<Admin>\r\r\n", day,
                  second / 3600, second / 60 % 60, second % 60, event.c_str(), 10 + i % 200);
    out << line;
  }
}

}  // namespace

int main() {
  constexpr int kLines = 500000, kRounds = 5;
  char dir[] = "/tmp/log_query_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/log.txt";
  WriteLog(path, kLines);

  const palomer::LogKindFilter filter = palomer::LogKindFilterFor(4, KeyText);
  std::size_t rows = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) rows = palomer::SearchLogFile(path, "20240305", filter).size();
  const double search = std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;

  std::size_t lines = 0;
  t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    lines = 0;
    while (std::getline(in, line)) ++lines;
  }
  const double read = std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;

  std::printf("search of %d lines   %.1f ms, %zu rows\n", kLines, search * 1e3, rows);
  std::printf("line-by-line read     %.1f ms, %zu lines\n", read * 1e3, lines);
  std::printf("ratio                 %.2f\n", search / read);
  std::remove(path.c_str());
  rmdir(dir);
  return 0;
}
