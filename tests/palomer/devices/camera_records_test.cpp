// The channel a camera's stream message names, as a table of texts: the
// number before the first '-' within the device's channels, nothing for
// any other text.
#include "devices/camera_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace palomer::devices {
namespace {

TEST(AlarmTextChannel, TheNumberBeforeTheFirstDashWithinTheChannels) {
  struct Case {
    const char* text;
    int channels;
    int named;
  } cases[] = {
      {"3-INPUT|on", 4, 3},    {"1-MOTION|on", 1, 1}, {"16-MOTION|on", 16, 16}, {"4-x", 4, 4},
      {"5-MOTION|on", 4, 0},   // beyond the device's channels
      {"0-MOTION|on", 4, 0},   {"17-MOTION|on", 4, 0}, {"-MOTION|on", 4, 0},     {"MOTION|on", 4, 0},
      {"3", 4, 0},             // no '-': no channel named
      {" 3-MOTION|on", 4, 0},  {"3 -MOTION", 4, 0},    {"+3-MOTION", 4, 0},      {"0003-MOTION", 16, 0},
      {"99999999999-x", 16, 0}, {"in", 4, 0},          {"", 4, 0},               {"3-x", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlarmTextChannel(c.text, static_cast<int>(std::strlen(c.text)), c.channels), c.named)
        << '"' << c.text << "\" of " << c.channels;
  // Only the bytes that arrived are read; none at all names nothing.
  const char cut[] = {'2', '-'};
  EXPECT_EQ(AlarmTextChannel(cut, 1, 4), 0);
  EXPECT_EQ(AlarmTextChannel(cut, 2, 4), 2);
  EXPECT_EQ(AlarmTextChannel(nullptr, 5, 4), 0);
  EXPECT_EQ(AlarmTextChannel(cut, -1, 4), 0);
}

}  // namespace
}  // namespace palomer::devices
