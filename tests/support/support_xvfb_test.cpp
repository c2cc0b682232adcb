// The end-to-end runner: a virtual X server is there and a screenshot of
// it lands in the screenshot folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace palomer::test {
namespace {

TEST(XvfbRunner, ScreenshotOfVirtualScreen) {
  const char* display = std::getenv("DISPLAY");
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  ASSERT_NE(display, nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string png = std::string(dir) + "/xvfb-runner.png";
  std::filesystem::remove(png);
  std::string out;
  ASSERT_EQ(RunCommand({"import", "-window", "root", png}, &out), 0) << out;
  ASSERT_EQ(RunCommand({"identify", "-format", "%w %h", png}, &out), 0) << out;
  EXPECT_EQ(out, "1280 1024");
}

}  // namespace
}  // namespace palomer::test
