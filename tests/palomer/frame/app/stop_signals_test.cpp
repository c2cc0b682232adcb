// A stop signal ends the process by itself when the stop it asks for never
// ends it (a child program whose window's thread carries out no stop): at
// the end of the stop's time limit, or at once at a second stop signal,
// with 128 + the first signal's number and a line on standard error that
// says which.
#include <signal.h>

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "frame/app/stop_signals.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  const std::vector<unsigned char> bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool ReadUntil(test::ChildProcess& child, const std::string& line) {
  const auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline)
    if (child.ReadLine(500ms) == line) return true;
  return false;
}

TEST(StopSignals, EndTheProcessWhenTheStopDoesNot) {
  const struct {
    const char* name;
    std::vector<int> sent;
    const char* said;
    bool after_the_limit;
  } cases[] = {
      {"one signal", {SIGTERM}, "palomer: the stop did not end the program within 10 s: ending now", true},
      {"a second signal", {SIGHUP, SIGINT}, "palomer: a second stop signal: ending now", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = test::ScratchDir("stop_signals_" + std::to_string(n++)) + "/stderr";
    test::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", STOP_SIGNALS_CHILD_BIN, said}));
    ASSERT_TRUE(ReadUntil(child, "ready"));
    const auto start = Clock::now();
    for (const int signal : c.sent) {
      ::kill(child.pid(), signal);
      // The first is noted before the next goes.
      if (signal == c.sent.front()) {
        ASSERT_TRUE(ReadUntil(child, "stop " + std::to_string(signal)));
      }
    }
    EXPECT_EQ(child.Wait(60s), 128 + c.sent.front());
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (c.after_the_limit) {
      EXPECT_GE(took, StopSignals::kStopLimitSeconds - 0.5);
    }
    EXPECT_NE(ReadAll(said).find(c.said), std::string::npos) << ReadAll(said);
  }
}

}  // namespace
}  // namespace palomer
