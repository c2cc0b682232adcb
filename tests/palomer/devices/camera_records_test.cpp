// What a camera's stream message says, as tables of texts: whether it is a
// whole alarm text of its message type, and the channel it names (the
// number before the first '-' within the device's channels, nothing for
// any other text).
#include "devices/camera_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// The camera's whole alarm texts are taken; cut, garbled or stray ones,
// and texts in a message of another type, are not.
TEST(IsAlarmText, OnlyWholeTextsInTheCamerasAlarmFormat) {
  struct Case {
    int type;
    std::string text;
    bool taken;
  } cases[] = {
      {4, "1-MOTION|on", true},
      {8, "3-INPUT|on", true},
      {4, "16-MOTION|on", true},
      {8, "128-INPUT|on", true},
      {4, "0-MOTION|on", true},  // whole; it names no channel (the stream's own then)
      {8, "3-INPUT|off", true},   // any state and name in the format
      {4, "2-MD_1|1", true},
      {8, "1-MOTION|on", true},
      {4, std::string("1-MOTION|on\0", 12), true},  // with its terminating zero
      {4, std::string("1-MOTION|on\0\0\0", 14), true},
      // cut
      {4, "1-MOTION|", false},
      {4, "1-MOTION", false},
      {4, "1-MO", false},
      {4, "1-", false},
      {4, "1", false},
      {4, "-MOTION|on", false},
      {4, "MOTION|on", false},
      {4, "OTION|on", false},
      // garbled or with more around it
      {4, "1-MOT;ON|on", false},
      {4, "1-MOTION|o.", false},
      {4, "1-MOTION||on", false},
      {4, "1-MOTION|on1-MOTION|on", false},
      {4, std::string("1-MOTION|on\0x", 13), false},
      {4, std::string("1\0-MOTION|on", 12), false},
      {4, " 1-MOTION|on", false},
      {4, "1 -MOTION|on", false},
      {4, "1-MOTION |on", false},
      {4, "1--MOTION|on", false},
      {4, "1234-MOTION|on", false},
      {4, "x-MOTION|on", false},
      {4, "1-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456|on", false},  // a name longer than any alarm's
      {4, "1-MOTION|ABCDEFGHIJKLMNOPQ", false},
      // an alarm text in a message of another type
      {16, "1-MOTION|on", false},
      {32, "3-INPUT|on", false},
      {255, "1-MOTION|on", false},
      {-1, "1-MOTION|on", false},
      // stream bytes that hold a '-' and a later '|'
      {4, "x-y|z", false},
      {4, "\x01-\x7f|\x80", false},
      {4, "a-b|c-d|e", false},
      {8, "in", false},
      {8, "\x01\x02\x03", false},
      {4, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsAlarmText(c.type, c.text.data(), static_cast<int>(c.text.size())), c.taken)
        << c.type << " \"" << c.text << '"';
  // Only the bytes that arrived are read.
  const std::string whole = "2-MOTION|on";
  EXPECT_FALSE(IsAlarmText(4, whole.data(), static_cast<int>(whole.size()) - 2));
  EXPECT_FALSE(IsAlarmText(4, nullptr, 11));
  EXPECT_FALSE(IsAlarmText(4, whole.data(), -1));
}

}  // namespace
}  // namespace palomer::devices
