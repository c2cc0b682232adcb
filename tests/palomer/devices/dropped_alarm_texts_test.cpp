// The count of dropped camera alarm texts: one log line for the first
// drop, then at most one a minute, each with the drops since the last line
// and the addresses they came from. The clock is the test's.
#include "devices/dropped_alarm_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace palomer::devices {
namespace {

using namespace std::chrono_literals;

class DroppedAlarmTextsTest : public ::testing::Test {
 protected:
  struct Line {
    std::string event, object;
  };
  DroppedAlarmTexts drops_{[this] { return now_; }, [this](const std::string& event, const std::string& object) {
                             lines_.push_back({event, object});
                           }};
  std::chrono::steady_clock::time_point now_{};
  std::vector<Line> lines_;
};

TEST_F(DroppedAlarmTextsTest, OneLineAMinuteAtMostWithTheCountSinceTheLast) {
  drops_.Drop("10.0.0.5");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].event.find(": 1"), std::string::npos) << lines_[0].event;
  EXPECT_EQ(lines_[0].object, "10.0.0.5: 1");

  // A flood within the minute: counted, no line.
  for (int i = 0; i < 5000; ++i) drops_.Drop(i % 2 ? "10.0.0.5" : "10.0.0.6");
  now_ += DroppedAlarmTexts::kLineInterval - 1s;
  drops_.Drop("10.0.0.6");
  EXPECT_EQ(lines_.size(), 1u);
  EXPECT_EQ(drops_.Pending(), 5001u);

  // A minute after the first line, the next drop tells them all.
  now_ += 1s;
  drops_.Drop("10.0.0.6");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[1].event.find(": 5002"), std::string::npos) << lines_[1].event;
  EXPECT_EQ(lines_[1].object, "10.0.0.5: 2500, 10.0.0.6: 2502");
  EXPECT_EQ(drops_.Pending(), 0u);

  // The minute counts from that line.
  now_ += 30s;
  drops_.Drop("10.0.0.5");
  EXPECT_EQ(lines_.size(), 2u);
  now_ += 30s;
  drops_.Drop("10.0.0.5");
  EXPECT_EQ(lines_.size(), 3u);
}

TEST_F(DroppedAlarmTextsTest, ALineNamesAFewAddressesAndSumsTheRest) {
  drops_.Drop("10.0.0.1");
  for (std::size_t i = 0; i < DroppedAlarmTexts::kAddressesNamed + 3; ++i) drops_.Drop("10.0.1." + std::to_string(i));
  now_ += DroppedAlarmTexts::kLineInterval;
  drops_.Drop("10.0.1.0");
  ASSERT_EQ(lines_.size(), 2u);
  const std::string& object = lines_[1].object;
  EXPECT_EQ(std::count(object.begin(), object.end(), ','), static_cast<long>(DroppedAlarmTexts::kAddressesNamed));
  EXPECT_NE(object.find("10.0.1.0: 2"), std::string::npos) << object;
  EXPECT_NE(object.find("others: 3"), std::string::npos) << object;
}

}  // namespace
}  // namespace palomer::devices
