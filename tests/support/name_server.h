// A name server of the test's own and the resolver configuration that
// names it, for tests that run in a network namespace of their own (every
// test's loopback, or NETNS) and a private mount namespace (MOUNTNS): the
// server listens for DNS queries on 127.0.0.1:53 of the namespace and
// never answers, answers that no such name exists, or gives one address;
// the configuration is a resolv.conf naming it, mounted over
// /etc/resolv.conf while it lives.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/netns.h"

namespace palomer::test {

// True inside the private mount namespace tests/support/mountns-run.sh made.
bool InPrivateMountns(std::string* why = nullptr);

class FakeNameServer {
 public:
  enum class Mode {
    kSilent,      // reads every query and never answers
    kNoSuchName,  // answers every query: no such name (NXDOMAIN)
    kAddress,     // answers a query for an IPv4 address with `address`
  };
  explicit FakeNameServer(Mode mode, in_addr address = {});
  ~FakeNameServer();
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  // Binds 127.0.0.1:53 and starts serving; false with `why` set when it
  // cannot.
  bool Start(std::string* why);
  // Queries received so far.
  int Queries() const { return queries_.load(); }
  // Waits until at least `n` queries came, or `limit` passed.
  bool WaitForQueries(int n, std::chrono::milliseconds limit) const;

 private:
  void Serve();

  Mode mode_;
  in_addr address_;
  int fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<int> queries_{0};
  std::thread thread_;
};

// While it lives, /etc/resolv.conf reads "nameserver 127.0.0.1" and
// "options <options>" (a file of the test's own mounted over it); the
// system's resolver takes the change at its next lookup.
class ScopedResolvConf {
 public:
  explicit ScopedResolvConf(const std::string& options);
  ~ScopedResolvConf();
  ScopedResolvConf(const ScopedResolvConf&) = delete;
  ScopedResolvConf& operator=(const ScopedResolvConf&) = delete;
  // False with the reason when the file could not be mounted (outside a
  // private mount namespace, say).
  bool ok(std::string* why) const;

 private:
  bool mounted_ = false;
  std::string why_;
  std::string file_;
};

}  // namespace palomer::test

// Skips the calling test outside the private network and mount namespaces
// a name server of its own needs.
#define PALOMER_REQUIRE_PRIVATE_NAME_SERVICE()                                                         \
  do {                                                                                                 \
    std::string why_;                                                                                  \
    if (!::palomer::test::InNetnsOfItsOwn(&why_)) GTEST_SKIP() << "needs a network namespace of its own: " << why_; \
    if (!::palomer::test::InPrivateMountns(&why_)) GTEST_SKIP() << "needs a private mount namespace: " << why_; \
  } while (0)
