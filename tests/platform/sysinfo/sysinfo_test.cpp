#include <gtest/gtest.h>

#include "support/descriptors_taken.h"
#include "sysinfo/sysinfo.h"

namespace platform::sysinfo {
namespace {

TEST(ProcStat, ParsesAggregateLineAndCountsProcessors) {
  const std::string text =
      "cpu  100 5 50 1000 20 1 2 3 0 0\n"
      "cpu0 50 2 25 500 10 0 1 1 0 0\n"
      "cpu1 50 3 25 500 10 1 1 2 0 0\n"
      "intr 12345\n";
  const auto t = ParseProcStat(text);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->idle, 1020u);                    // idle + iowait
  EXPECT_EQ(t->total, 100u + 5 + 50 + 1000 + 20 + 1 + 2 + 3);  // guest times are inside user
  EXPECT_EQ(t->processors, 2);
}

TEST(ProcStat, RejectsDamagedText) {
  const char* cases[] = {"", "intr 1\n", "cpu  a b c d\n", "cpu  1 2 3\n", "cpu  99999999999999999999999 1 1 1\n"};
  for (const char* c : cases) EXPECT_FALSE(ParseProcStat(c)) << c;
}

TEST(ProcStat, OldKernelWithFourColumns) {
  const auto t = ParseProcStat("cpu 10 0 10 80\ncpu0 10 0 10 80\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->idle, 80u);
  EXPECT_EQ(t->total, 100u);
  EXPECT_EQ(t->processors, 1);
}

TEST(MemInfo, PrefersAvailableOverFree) {
  EXPECT_EQ(ParseMemAvailable("MemTotal: 100 kB\nMemFree:  10 kB\nMemAvailable: 3145728 kB\n"),
            std::optional<std::uint64_t>(3145728ull * 1024));
  EXPECT_EQ(ParseMemAvailable("MemFree:  10 kB\n"), std::optional<std::uint64_t>(10240));
  EXPECT_FALSE(ParseMemAvailable("MemTotal: 100 kB\n"));
  EXPECT_FALSE(ParseMemAvailable("MemAvailable: x kB\n"));
}

TEST(LiveSystem, ReadsThisMachine) {
  const auto t = ReadCpuTimes();
  ASSERT_TRUE(t);
  EXPECT_GE(t->processors, 1);
  EXPECT_GE(t->total, t->idle);
  const auto m = ReadMemAvailable();
  ASSERT_TRUE(m);
  EXPECT_GT(*m, 0u);
  EXPECT_GT(TicksPerSecond(), 0);
}

// Once read, both files are read again with every descriptor of the
// process taken: the load meter goes on at the open-file limit.
TEST(LiveSystem, ReadsThisMachineWithEveryDescriptorTaken) {
  const auto before = ReadCpuTimes();
  ASSERT_TRUE(before);
  ASSERT_TRUE(ReadMemAvailable());
  palomer::test::DescriptorsTaken taken;
  ASSERT_TRUE(taken.taken());
  for (int pass = 0; pass < 3; ++pass) {
    const auto t = ReadCpuTimes();
    ASSERT_TRUE(t) << pass;
    EXPECT_GE(t->total, before->total);
    EXPECT_EQ(t->processors, before->processors);
    const auto m = ReadMemAvailable();
    ASSERT_TRUE(m) << pass;
    EXPECT_GT(*m, 0u);
  }
}

}  // namespace
}  // namespace platform::sysinfo
