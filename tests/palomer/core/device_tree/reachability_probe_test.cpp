#include "core/device_tree/reachability_probe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "support/name_server.h"
#include "support/netns.h"

namespace palomer {
namespace {

using Clock = std::chrono::steady_clock;

// Records every echo request and every report; answers from a table.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, int>> requests;  // address, time-out
  std::vector<std::pair<std::int32_t, bool>> reports;
  std::map<std::string, std::vector<bool>> answers;   // per address, in order; then false

  ReachabilityProbe::Pinger Pinger() {
    return [this](const std::string& address, int timeout_ms, int) {
      std::lock_guard<std::mutex> lock(mutex);
      requests.emplace_back(address, timeout_ms);
      auto& queue = answers[address];
      if (queue.empty()) return false;
      const bool a = queue.front();
      queue.erase(queue.begin());
      return a;
    };
  }
  ReachabilityProbe::Report Report() {
    return [this](std::int32_t id, bool answered) {
      std::lock_guard<std::mutex> lock(mutex);
      reports.emplace_back(id, answered);
      changed.notify_all();
    };
  }
  bool WaitReports(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reports.size() >= n; });
  }
};

TEST(ReachabilityProbe, SecondRequestOnlyAfterASilentFirstAndOneReportPerDevice) {
  Recorder r;
  r.answers["10.0.0.1"] = {true};          // answers the first request
  r.answers["10.0.0.2"] = {false, true};   // answers the second one
  r.answers["10.0.0.3"] = {false, false};  // silent
  ReachabilityProbe probe(r.Pinger());
  probe.SetTargets({{1, "10.0.0.1"}, {2, "10.0.0.2"}, {3, "10.0.0.3"}});
  ASSERT_TRUE(probe.Start(r.Report(), 20));
  ASSERT_TRUE(r.WaitReports(3));
  probe.Stop();
  std::lock_guard<std::mutex> lock(r.mutex);
  const std::vector<std::pair<std::string, int>> first_pass(r.requests.begin(), r.requests.begin() + 5);
  EXPECT_EQ(first_pass, (std::vector<std::pair<std::string, int>>{
                            {"10.0.0.1", 300}, {"10.0.0.2", 300}, {"10.0.0.2", 2000}, {"10.0.0.3", 300},
                            {"10.0.0.3", 2000}}));
  const std::vector<std::pair<std::int32_t, bool>> first_reports(r.reports.begin(), r.reports.begin() + 3);
  EXPECT_EQ(first_reports, (std::vector<std::pair<std::int32_t, bool>>{{1, true}, {2, true}, {3, false}}));
}

TEST(ReachabilityProbe, EachPassTakesTheTargetsGivenLast) {
  Recorder r;
  ReachabilityProbe probe(r.Pinger());
  probe.SetTargets({{7, "a"}});
  ASSERT_TRUE(probe.Start(r.Report(), 20));
  ASSERT_TRUE(r.WaitReports(1));
  probe.SetTargets({{8, "b"}, {9, "c"}});
  // Within a few passes only the new devices are reported.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool seen_new = false;
  while (!seen_new && Clock::now() < deadline) {
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait_for(lock, std::chrono::milliseconds(100));
    const std::size_t n = r.reports.size();
    seen_new = n >= 2 && r.reports[n - 2].first == 8 && r.reports[n - 1].first == 9;
  }
  probe.Stop();
  EXPECT_TRUE(seen_new);
  EXPECT_FALSE(probe.Start(r.Report()));  // a probe runs once
}

TEST(ReachabilityProbe, StopWakesAPendingRequestAndNothingIsReportedAfterwards) {
  std::mutex mutex;
  std::condition_variable waiting_cv;
  bool waiting = false;
  int reports = 0;
  // Stands for a request that waits its whole time-out unless woken.
  ReachabilityProbe probe([&](const std::string&, int timeout_ms, int wake_fd) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      waiting = true;
    }
    waiting_cv.notify_all();
    pollfd p{wake_fd, POLLIN, 0};
    poll(&p, 1, timeout_ms * 100);
    return false;
  });
  probe.SetTargets({{1, "x"}});
  ASSERT_TRUE(probe.Start([&](std::int32_t, bool) {
    std::lock_guard<std::mutex> lock(mutex);
    ++reports;
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(waiting_cv.wait_for(lock, std::chrono::seconds(20), [&] { return waiting; }));
  }
  const auto before = Clock::now();
  probe.Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));  // not the 30 s the request would wait
  EXPECT_FALSE(probe.IsRunning());
  EXPECT_EQ(reports, 0);
  probe.Stop();  // twice is harmless
}

TEST(ReachabilityProbe, AProbeThatNeverStartedStopsAtOnce) {
  ReachabilityProbe probe([](const std::string&, int, int) { return true; });
  probe.Stop();
  EXPECT_FALSE(probe.IsRunning());
  EXPECT_EQ(probe.Passes(), 0);
}

// The system's echo requests, inside a private namespace: loopback
// answers; an address of the namespace's own network with nobody on it, an
// unroutable one and texts that are no address stay silent.
TEST(ReachabilityProbeSystem, LoopbackAnswersSilentAddressesDoNot) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (!ReachabilityProbe::SystemPing("127.0.0.1", 1000, -1)) GTEST_SKIP() << "no ICMP socket in this namespace";
  EXPECT_FALSE(ReachabilityProbe::SystemPing("192.0.2.1", 300, -1));
  EXPECT_FALSE(ReachabilityProbe::SystemPing("", 300, -1));
  EXPECT_FALSE(ReachabilityProbe::SystemPing("300.1.1.1", 300, -1));

  Recorder r;
  ReachabilityProbe probe;  // the system's requests
  std::vector<ReachabilityProbe::Target> targets{{1, "127.0.0.1"}};
  if (getenv("PALOMER_NETNS_VETH")) targets.push_back({2, "10.99.0.77"});
  probe.SetTargets(targets);
  ASSERT_TRUE(probe.Start(r.Report(), 50));
  ASSERT_TRUE(r.WaitReports(targets.size()));
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(r.reports[0], std::make_pair(std::int32_t{1}, true));
    if (targets.size() > 1) {
      EXPECT_EQ(r.reports[1], std::make_pair(std::int32_t{2}, false));
    }
  }
  probe.Stop();
}

// A device named by a host name whose name server never answers (it waits
// 30 s for the answer here): the stop leaves the lookup, which ends by
// itself, and returns at once, with nothing reported.
TEST(ReachabilityProbeSystem, StopLeavesTheLookupOfANameTheNameServerNeverAnswers) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  test::ScopedResolvConf resolv_conf("timeout:30 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  test::FakeNameServer name_server(test::FakeNameServer::Mode::kSilent);
  ASSERT_TRUE(name_server.Start(&why)) << why;
  Recorder r;
  ReachabilityProbe probe;  // the system's requests
  probe.SetTargets({{1, "dvr-yard.example"}});
  ASSERT_TRUE(probe.Start(r.Report(), 50));
  ASSERT_TRUE(name_server.WaitForQueries(1, std::chrono::seconds(20)));
  const auto before = Clock::now();
  probe.Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  EXPECT_FALSE(probe.IsRunning());
  std::lock_guard<std::mutex> lock(r.mutex);
  EXPECT_TRUE(r.reports.empty());
}

}  // namespace
}  // namespace palomer
