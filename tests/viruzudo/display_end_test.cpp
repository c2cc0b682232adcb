// The X server under a program ends (what a logout does to the display)
// while threads of the program feed live decoders: Qt ends the process with
// exit status 1 and the threads go on feeding through the exit. The media
// library's tables stay for them until the process is gone, so the process
// ends as Qt ends it and never by a crash, run after run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/fixtures.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using palomer::test::ChildProcess;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DisplayEnd, DecodersFedFromThreadsOutliveTheExit) {
  const std::string clip = palomer::test::Fixture("h264_352x288");
  ASSERT_FALSE(clip.empty());
  const std::string dir = palomer::test::ScratchDir("display_end");
  // A sanitizer's report ends the process with a code of its own, apart
  // from Qt's 1. Leaks are not looked for: Qt calls exit from its X reader
  // thread while the window's thread is still inside Qt, so what that
  // thread held at that moment may be found unreferenced, now and then,
  // by the leak check at exit; a use after free or a double free is
  // still reported.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":exitcode=86:detect_leaks=0").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  constexpr int kRuns = 12;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProcess xvfb;
    ASSERT_TRUE(xvfb.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}));
    const auto display = xvfb.ReadLine(60s);
    ASSERT_TRUE(display && !display->empty());
    setenv("DISPLAY", (":" + *display).c_str(), 1);

    const std::string errors = dir + "/stderr-" + std::to_string(run);
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", DISPLAY_END_CHILD, clip, errors}));
    const auto line = child.ReadLine(120s);
    ASSERT_EQ(line.value_or("(nothing)"), "feeding") << ReadAll(errors);
    xvfb.Stop();
    const int status = child.Wait(120s);
    const std::string said = ReadAll(errors);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("double free"), std::string::npos) << said;
    if (status != 1) break;
  }
}

}  // namespace
}  // namespace viruzudo
