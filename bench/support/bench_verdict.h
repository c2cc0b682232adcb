// What every benchmark shares: medians of interleaved repetitions, the
// process's processor time, and the verdict line bench/run.sh tables:
//   VERDICT <tab> measure <tab> figure <tab> goal <tab> pass|FAIL
// A figure is a ratio against a baseline measured in the same run (or, where
// the goal is an amount, that amount), never a time compared with a
// constant.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which `fraction` of the values lie (nearest rank).
inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}

// Processor time of the whole process (all threads), in seconds.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

enum class Goal { kAtMost, kAtLeast };

// Prints the verdict line and a readable one; true when the goal is met.
inline bool Verdict(const std::string& measure, double figure, Goal goal, double limit, const char* unit = "") {
  const bool pass = goal == Goal::kAtMost ? figure <= limit : figure >= limit;
  const char* op = goal == Goal::kAtMost ? "<=" : ">=";
  std::printf("%s: %.3f%s (goal %s %.2f%s) %s\n", measure.c_str(), figure, unit, op, limit, unit,
              pass ? "pass" : "FAIL");
  std::printf("VERDICT\t%s\t%.3f%s\t%s %.2f%s\t%s\n", measure.c_str(), figure, unit, op, limit, unit,
              pass ? "pass" : "FAIL");
  std::fflush(stdout);
  return pass;
}

// A measure that could not be taken: tabled as failed.
inline void Failed(const std::string& measure, const std::string& why) {
  std::printf("%s: not measured (%s) FAIL\n", measure.c_str(), why.c_str());
  std::printf("VERDICT\t%s\t-\t%s\tFAIL\n", measure.c_str(), why.c_str());
  std::fflush(stdout);
}

// Removes a scratch folder when the benchmark is done with it.
inline void RemoveScratch(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace bench
