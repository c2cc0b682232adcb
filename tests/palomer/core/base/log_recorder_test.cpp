#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/base/log_recorder.h"
#include "support/fixtures.h"
#include "support/local_time.h"

namespace palomer {
namespace {

using palomer::test::DateTime;

struct LineCase {
  std::tm time;
  const char* event;
  const char* object;
  const char* user;
  std::string expect;
};

TEST(LogLine, BytesForGivenTimesAndTexts) {
  const LineCase cases[] = {
      {DateTime(2024, 3, 3, 9, 5, 7), "User login", "System", "admin",
       "(20240303 09:05:07)[User login]{System}<admin>\r\r\n"},
      {DateTime(2024, 1, 31, 23, 59, 59), "", "", "", "(20240131 23:59:59)[]{}<>\r\r\n"},
      // Brackets inside texts are written unchanged.
      {DateTime(2000, 12, 1, 0, 0, 0), "a]b", "{x}", "<u>", "(20001201 00:00:00)[a]b]{{x}}<<u>>\r\r\n"},
      // Line breaks inside texts would split the line: they are dropped.
      {DateTime(2024, 6, 1, 12, 0, 0), "two\r\nlines", "ob\nj", "us\rer", "(20240601 12:00:00)[twolines]{obj}<user>\r\r\n"},
      // UTF-8 texts pass unchanged.
      {DateTime(2024, 6, 1, 12, 0, 0), "用户登录", "系统", "Admin", "(20240601 12:00:00)[用户登录]{系统}<Admin>\r\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogLine(c.time, c.event, c.object, c.user), c.expect);
}

TEST(LogRecorder, CreatesThenAppendsNeverTruncates) {
  const std::string dir = palomer::test::ScratchDir("log_append");
  LogRecorder a(dir), b(dir);
  a.Write("first", "System", "Admin");
  b.Write("second", "Obj", "Admin");
  const auto bytes = palomer::test::ReadFileBytes(dir + "/log.txt");
  const std::string text(bytes.begin(), bytes.end());
  // "(YYYYmmdd HH:MM:SS)" is 19 bytes, then the texts.
  const std::string first = "[first]{System}<Admin>\r\r\n";
  const std::string second = "[second]{Obj}<Admin>\r\r\n";
  ASSERT_EQ(text.size(), 19 + first.size() + 19 + second.size());
  EXPECT_EQ(text[0], '(');
  EXPECT_EQ(text[18], ')');
  EXPECT_EQ(text.substr(19, first.size()), first);
  EXPECT_EQ(text.substr(19 + first.size() + 19), second);
}

TEST(LogRecorder, UnwritableFolderLosesTheLineQuietly) {
  LogRecorder r("/nonexistent/folder");
  r.Write("x", "y", "z");  // no crash, nothing to report
  SUCCEED();
}

TEST(CreateDirectoryLevels, MakesEveryLevelUpToTheLastSeparator) {
  const std::string dir = palomer::test::ScratchDir("mkdirs");
  struct stat st {};
  EXPECT_EQ(CreateDirectoryLevels(dir + "/a"), 1);  // no trailing separator: nothing
  EXPECT_NE(stat((dir + "/a").c_str(), &st), 0);
  EXPECT_EQ(CreateDirectoryLevels(dir + "/a/"), 1);
  EXPECT_EQ(stat((dir + "/a").c_str(), &st), 0);
  EXPECT_EQ(CreateDirectoryLevels(dir + "\\rec\\IP_x\\202401\\ch01\\"), 1);  // backslashes count
  EXPECT_EQ(stat((dir + "/rec/IP_x/202401/ch01").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(CreateDirectoryLevels(dir + "/rec/IP_x/202401/ch01/file.avi"), 1);  // existing: unchanged
  EXPECT_EQ(CreateDirectoryLevels("nofolder"), 1);
  EXPECT_EQ(CreateDirectoryLevels("/proc/forbidden/x/"), 1);  // failures are ignored
}

}  // namespace
}  // namespace palomer
