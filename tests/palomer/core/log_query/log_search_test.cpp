#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base_services/lang_texts.h"
#include "core/log_query/log_search.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

std::string En(const char* key) {
  static const LangTexts english(PALOMER_LANG_DIR, kLangEnglish);
  return english.Get(key);
}

// Two days of a log as the recorder writes it (CR CR LF), with lines ended
// by CR LF, a line cut short and one whose marks stand out of order.
std::string Fixture() {
  auto line = [](const std::string& stamp, const std::string& event, const std::string& device,
                 const std::string& user, const char* end = "\r\r\n") {
    return "(" + stamp + ")[" + event + "]{" + device + "}<" + user + ">" + end;
  };
  const std::string sys = En("IDS_SYSTEM");
  auto with = [](const char* key, int n) {
    std::string t = En(key);
    const auto at = t.find("%d");
    return at == std::string::npos ? t : t.replace(at, 2, std::to_string(n));
  };
  std::string log;
  log += line("20240304 10:00:00", En("IDS_USER_LOGIN"), sys, "Admin");
  log += line("20240304 10:00:01", with("IDS_RECORD", 1), "10.0.0.6", "Admin");
  log += line("20240305 08:00:00", En("IDS_USER_LOGIN"), sys, "Admin");
  log += line("20240305 08:01:00", En("IDS_PREVIEW"), "10.0.0.5", "Admin", "\r\n");
  log += line("20240305 08:02:00", with("IDS_DISCONNECT", 3), "10.0.0.5", "Admin");
  log += line("20240305 08:03:00", "PTZ up", "10.0.0.5", "Admin");
  log += line("20240305 08:03:30", "ptz lower case", "10.0.0.5", "Admin");
  log += line("20240305 08:04:00", with("IDS_RECORD", 12), "10.0.0.5", "Admin", "\r\n");
  log += line("20240305 08:04:30", En("IDS_RECORD2"), "10.0.0.5", "Admin");  // no number: not "Record channel %d"
  log += line("20240305 08:05:00", with("IDS_CAPTURE", 2), "10.0.0.5", "Admin");
  log += line("20240305 08:06:00", with("IDS_PLAYBACK", 1), "10.0.0.7", "Op");
  log += "(20240305 08:07:00)[" + with("IDS_RECORD", 4) + "]{10.0.0.5\r\r\n";  // cut short
  log += "(20240305 08:07:30)<Admin>[" + En("IDS_SYSTEM_EXIT") + "]{" + sys + "}\r\r\n";  // out of order
  log += "\r\r\n";
  log += line("20240305 23:59:59", En("IDS_SYSTEM_EXIT"), sys, "Admin");
  log += line("20240306 00:00:00", En("IDS_USER_LOGIN"), sys, "Admin");
  return log;
}

std::vector<std::string> Times(const std::vector<LogRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.time);
  return out;
}

TEST(LogSearch, EachKindListsItsLinesOfTheDayNewestFirst) {
  const std::string log = Fixture();
  const struct {
    int kind;
    std::vector<std::string> times;
  } cases[] = {
      {0, {"23:59:59", "08:06:00", "08:05:00", "08:04:30", "08:04:00", "08:03:30", "08:03:00", "08:02:00", "08:01:00",
           "08:00:00"}},
      {1, {"08:06:00"}},
      {2, {"08:02:00", "08:01:00"}},
      {3, {"08:03:00"}},
      {4, {"08:04:00"}},
      {5, {"08:05:00"}},
      {6, {"23:59:59", "08:00:00"}},
      {7, {}},
      {-1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Times(SearchLog(log, "20240305", LogKindFilterFor(c.kind, En))), c.times) << "kind " << c.kind;

  // The columns of one row, and the other days.
  const auto rows = SearchLog(log, "20240305", LogKindFilterFor(1, En));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].user, "Op");
  EXPECT_EQ(rows[0].event, "Playback channel 1");
  EXPECT_EQ(rows[0].device, "10.0.0.7");
  EXPECT_EQ(Times(SearchLog(log, "20240304", LogKindFilterFor(0, En))),
            (std::vector<std::string>{"10:00:01", "10:00:00"}));
  EXPECT_TRUE(SearchLog(log, "20240307", LogKindFilterFor(0, En)).empty());
  EXPECT_TRUE(SearchLog(log, "2024030", LogKindFilterFor(0, En)).empty());  // the date must match whole
}

TEST(LogSearch, KindWithoutTextMatchesNothingAndFileErrorsGiveNoRows) {
  const std::string log = Fixture();
  auto missing = [](const char*) { return std::string(); };
  for (int kind : {1, 2, 4, 5, 6}) EXPECT_TRUE(SearchLog(log, "20240305", LogKindFilterFor(kind, missing)).empty());
  EXPECT_EQ(SearchLog(log, "20240305", LogKindFilterFor(3, missing)).size(), 1u);  // "PTZ" is fixed

  const std::string dir = test::ScratchDir("log_search");
  EXPECT_TRUE(SearchLogFile(dir + "/none.txt", "20240305", LogKindFilterFor(0, En)).empty());
  std::ofstream(dir + "/log.txt", std::ios::binary) << log;
  EXPECT_EQ(SearchLogFile(dir + "/log.txt", "20240305", LogKindFilterFor(0, En)).size(), 10u);
  // A last line without a line end counts.
  EXPECT_EQ(SearchLog("(20240305 01:02:03)[PTZ]{d}<u>", "20240305", LogKindFilterFor(3, En)).size(), 1u);
}

TEST(LogSearch, PatternsMatchNumbersWherePlaceholdersStand) {
  const struct {
    const char* pattern;
    const char* event;
    bool found;
  } cases[] = {
      {"Record channel %d", "Record channel 12", true},
      {"Record channel %d", "Start: Record channel 3 now", true},
      {"Record channel %d", "Record channel ", false},
      {"Record channel %d", "Record channel x", false},
      {"Record channel %d", "Record channel %d", false},
      {"Ch%02d end", "Ch07 end", true},
      {"%d%%", "at 50%", true},
      {"%d%%", "at 50", false},
      {"%d-%d", "12-345", true},
      {"%d1", "111", true},  // the number gives back a digit to the text after it
      {"%s", "%s", true},    // only number conversions are placeholders
      {"Live view", "Live view", true},
      {"Live view", "live view", false},
      {"", "anything", false},
      {"录像通道%d", "录像通道5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LogEventPattern(c.pattern).FoundIn(c.event), c.found) << c.pattern << " / " << c.event;
}

TEST(LogSearch, LinesLackingMarksOrOutOfOrderAreNoLogLines) {
  const struct {
    const char* line;
    bool ok;
  } cases[] = {
      {"(20240305 08:00:00)[e]{d}<u>", true},
      {"(20240305 08:00:00)[]{}<>", true},
      {"(20240305 08:00:00)[e]{d}<u", false},
      {"20240305 08:00:00)[e]{d}<u>", false},
      {"(20240305_08:00:00)[e]{d}<u>", false},
      {"(20240305 08:00:00){d}[e]<u>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    LogLineFields f;
    EXPECT_EQ(SplitLogLine(c.line, &f), c.ok) << c.line;
  }
  LogLineFields f;
  ASSERT_TRUE(SplitLogLine("(20240305 08:00:00)[Live view]{10.0.0.5}<Admin>", &f));
  EXPECT_EQ(f.date, "20240305");
  EXPECT_EQ(f.time, "08:00:00");
  EXPECT_EQ(f.event, "Live view");
  EXPECT_EQ(f.device, "10.0.0.5");
  EXPECT_EQ(f.user, "Admin");
}

}  // namespace
}  // namespace palomer
