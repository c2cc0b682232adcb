// The tries after failed writes on a drive: the wait that grows from 5 s
// to a minute, a fault and its end each news once, and a fault that comes
// back soon after its end keeping the grown wait.
#include "core/record_drives/write_fault_retry.h"

#include <gtest/gtest.h>

namespace palomer {
namespace {

using namespace std::chrono_literals;
using Clock = WriteFaultRetry::Clock;

TEST(WriteFaultRetry, TriesComeAfterAWaitThatDoublesUpToAMinute) {
  WriteFaultRetry retry;
  const Clock::time_point t0{};
  EXPECT_TRUE(retry.Failed("/d", t0)) << "a new fault is news";
  EXPECT_FALSE(retry.Failed("/d", t0 + 1s)) << "another recording of the drive failing is not";
  // When each try comes (seconds after the fault) and the wait after it.
  struct Step {
    std::chrono::seconds at;
    bool tries;
    std::chrono::seconds wait_after;
  };
  const Step steps[] = {
      {1s, false, 5s},    {4s, false, 5s},    {5s, true, 10s},    {6s, false, 10s},  {14s, false, 10s},
      {15s, true, 20s},   {34s, false, 20s},  {35s, true, 40s},   {74s, false, 40s}, {75s, true, 60s},
      {134s, false, 60s}, {135s, true, 60s},  {195s, true, 60s},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(retry.TryNow("/d", t0 + s.at), s.tries) << s.at.count();
    EXPECT_EQ(retry.Wait("/d"), s.wait_after) << s.at.count();
    // A try that fails again says nothing new.
    if (s.tries) EXPECT_FALSE(retry.Failed("/d", t0 + s.at + 1s)) << s.at.count();
  }
  EXPECT_FALSE(retry.TryNow("/other", t0 + 200s)) << "a drive without a fault has no tries";

  EXPECT_TRUE(retry.WroteAgain("/d", t0 + 200s)) << "the end is news once";
  EXPECT_FALSE(retry.WroteAgain("/d", t0 + 201s));
  EXPECT_FALSE(retry.InFault("/d"));
  EXPECT_FALSE(retry.TryNow("/d", t0 + 400s));
}

TEST(WriteFaultRetry, AFaultSoonAfterItsEndKeepsTheGrownWaitALaterOneBeginsAgain) {
  struct Case {
    std::chrono::seconds refault_after_end;
    std::chrono::seconds first_wait;
  };
  for (const Case c : {Case{10s, 20s}, Case{59s, 20s}, Case{60s, 5s}, Case{600s, 5s}}) {
    WriteFaultRetry retry;
    const Clock::time_point t0{};
    ASSERT_TRUE(retry.Failed("/d", t0));
    ASSERT_TRUE(retry.TryNow("/d", t0 + 5s));
    ASSERT_TRUE(retry.TryNow("/d", t0 + 15s));
    ASSERT_TRUE(retry.WroteAgain("/d", t0 + 16s));
    const Clock::time_point again = t0 + 16s + c.refault_after_end;
    EXPECT_TRUE(retry.Failed("/d", again)) << "a new fault is news";
    EXPECT_EQ(retry.Wait("/d"), c.first_wait) << c.refault_after_end.count();
    EXPECT_FALSE(retry.TryNow("/d", again + c.first_wait - 1s));
    EXPECT_TRUE(retry.TryNow("/d", again + c.first_wait));
  }
}

}  // namespace
}  // namespace palomer
