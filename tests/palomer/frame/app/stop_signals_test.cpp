// A stop signal ends the process by itself when the stop it asks for never
// ends it (a child program whose window's thread carries out no stop): at
// the stop's hard end, or at once at a stop signal that comes some seconds
// after the first, with 128 + the first signal's number and a line on
// standard error that says which. Signals that come together, as a service
// manager sends SIGTERM and SIGHUP at a logout, are one stop. A stop the
// program asks itself, as Exit does, has the same hard end, with status 1,
// which a stop signal after it does not change.
#include <signal.h>

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "base_services/stop_hard_end.h"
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
  constexpr auto kTogether = std::chrono::seconds(StopSignals::kTogetherSeconds);
  const char* const kLimitReached = "palomer: the stop did not end the program within 10 s: ending now";
  const struct {
    const char* name;
    bool exit_first;  // the program asks a stop itself first, as Exit does
    std::vector<int> sent;
    Clock::duration between;  // from the first's noting to the next signal
    const char* said;
    int status;
    bool after_the_limit;
  } cases[] = {
      {"one signal", false, {SIGTERM}, {}, kLimitReached, 128 + SIGTERM, true},
      {"signals together", false, {SIGTERM, SIGHUP, SIGHUP}, {}, kLimitReached, 128 + SIGTERM, true},
      {"a second signal seconds later", false, {SIGHUP, SIGINT}, kTogether,
       "palomer: a second stop signal: ending now", 128 + SIGHUP, false},
      {"exit", true, {}, {}, kLimitReached, StopHardEnd::kExitStatus, true},
      // The signal neither moves the end nor changes its status.
      {"exit, then a signal", true, {SIGTERM}, {}, kLimitReached, StopHardEnd::kExitStatus, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = test::ScratchDir("stop_signals_" + std::to_string(n++)) + "/stderr";
    test::ChildProcess child;
    // A stop the program asks itself is counted from before its start.
    auto start = Clock::now();
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec \"$0\" \"$2\" 2>\"$1\"", STOP_SIGNALS_CHILD_BIN, said,
                             c.exit_first ? "exit" : ""}));
    ASSERT_TRUE(ReadUntil(child, "ready"));
    if (c.exit_first)
      ASSERT_TRUE(ReadUntil(child, "stop exit"));
    else
      start = Clock::now();
    for (const int signal : c.sent) {
      ::kill(child.pid(), signal);
      // The first is noted before the next goes.
      if (signal == c.sent.front()) {
        ASSERT_TRUE(ReadUntil(child, "stop " + std::to_string(signal)));
        std::this_thread::sleep_for(c.between);
      }
    }
    EXPECT_EQ(child.Wait(60s), c.status);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (c.after_the_limit) {
      EXPECT_GE(took, StopSignals::kStopLimitSeconds - 0.5);
      EXPECT_EQ(ReadAll(said).find("second stop signal"), std::string::npos) << ReadAll(said);
    } else {
      EXPECT_LT(took, StopSignals::kStopLimitSeconds);
    }
    EXPECT_NE(ReadAll(said).find(c.said), std::string::npos) << ReadAll(said);
  }
}

}  // namespace
}  // namespace palomer
