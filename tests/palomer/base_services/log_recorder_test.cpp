#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "base_services/log_recorder.h"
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
  EXPECT_TRUE(a.Write("first", "System", "Admin"));
  EXPECT_TRUE(b.Write("second", "Obj", "Admin"));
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

// A line that does not reach the file is reported to the caller; no
// folder is made for it.
TEST(LogRecorder, ALineThatCannotBeWrittenIsReported) {
  const std::string dir = palomer::test::ScratchDir("log_unwritable");
  std::ofstream(dir + "/a-file") << "not a folder";
  ASSERT_EQ(mkdir((dir + "/log-is-a-folder").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/log-is-a-folder/log.txt").c_str(), 0755), 0);
  // A drive that is full: every write fails with ENOSPC.
  ASSERT_EQ(mkdir((dir + "/full").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/full", (dir + "/full/log.txt").c_str()), 0);
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"missing folder", dir + "/missing"},
      {"a file where the folder should be", dir + "/a-file"},
      {"log.txt is a folder", dir + "/log-is-a-folder"},
      {"full drive", dir + "/full"},
  };
  for (const auto& c : cases) {
    const LogRecorder r(c.folder);
    EXPECT_FALSE(r.Write("x", "y", "z")) << c.name;
  }
  struct stat st {};
  EXPECT_NE(stat((dir + "/missing").c_str(), &st), 0);
}

// However many lines fail, by the recorder or its copies (the windows' and
// the recycler's), the sink hears of it once in the run, with the file and
// why; a sink given after the first failure still hears of it.
TEST(LogRecorder, TheFirstFailedLineOfTheRunIsToldOnce) {
  const std::string dir = palomer::test::ScratchDir("log_told_once");
  ASSERT_EQ(mkdir((dir + "/log.txt").c_str(), 0755), 0);
  for (const bool sink_first : {true, false}) {
    const LogRecorder log(dir);
    std::vector<std::pair<std::string, std::string>> told;
    const LogFailureSink sink = [&told](const std::string& path, const std::string& reason) {
      told.emplace_back(path, reason);
    };
    if (sink_first) log.SetFailureSink(sink);
    const LogRecorder copy = log;
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(log.Write("x", "y", "z"));
      EXPECT_FALSE(copy.Write("x", "y", "z"));
    }
    if (!sink_first) copy.SetFailureSink(sink);
    EXPECT_FALSE(log.Write("x", "y", "z"));
    ASSERT_EQ(told.size(), 1u) << sink_first;
    EXPECT_EQ(told[0].first, dir + "/log.txt");
    EXPECT_EQ(told[0].second, std::strerror(EISDIR));
    log.SetFailureSink({});
  }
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
}

// A level that cannot be made (a file in its place, a folder that takes
// none) is reported.
TEST(CreateDirectoryLevels, ALevelThatCannotBeMadeIsReported) {
  const std::string dir = palomer::test::ScratchDir("mkdirs_fail");
  std::ofstream(dir + "/a-file") << "not a folder";
  struct stat st {};
  EXPECT_EQ(CreateDirectoryLevels(dir + "/a-file/"), 0);  // a file is not a folder
  EXPECT_EQ(CreateDirectoryLevels(dir + "/a-file/rec/ch01/"), 0);
  EXPECT_NE(stat((dir + "/a-file/rec").c_str(), &st), 0);
  EXPECT_EQ(CreateDirectoryLevels("/proc/forbidden/x/"), 0);
}

}  // namespace
}  // namespace palomer
