// Host name lookups against a name server of the test's own: what each
// answer, and no answer, reads as, on the caller's thread and on a thread of
// the lookup's own; and a lookup the caller leaves while the name server
// keeps it waiting.
#include "name_lookup/name_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>

#include "support/name_server.h"

namespace platform::name_lookup {
namespace {

using namespace std::chrono_literals;
using Mode = palomer::test::FakeNameServer::Mode;

class EventFd {
 public:
  EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~EventFd() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  void Signal() {
    const std::uint64_t one = 1;
    ASSERT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }

 private:
  int fd_;
};

TEST(NameLookup, EachAnswerAndNoAnswerReadsAsWhatItSays) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  palomer::test::ScopedResolvConf resolv_conf("timeout:1 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  in_addr known{};
  ASSERT_EQ(inet_pton(AF_INET, "10.1.2.3", &known), 1);
  struct Case {
    Mode mode;
    Outcome outcome;
  };
  const Case cases[] = {
      {Mode::kSilent, Outcome::kNoAnswer},
      {Mode::kNoSuchName, Outcome::kNoSuchName},
      {Mode::kAddress, Outcome::kFound},
  };
  EventFd quiet;  // never signalled
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    palomer::test::FakeNameServer name_server(c.mode, known);
    ASSERT_TRUE(name_server.Start(&why)) << why;
    for (const int wake_fd : {-1, quiet.fd()}) {
      SCOPED_TRACE(wake_fd < 0 ? "on the caller's thread" : "on a thread of its own");
      const int queries = name_server.Queries();
      const Result result = LookUpIpv4("nvr-gate.example", wake_fd);
      EXPECT_EQ(result.outcome, c.outcome);
      EXPECT_GT(name_server.Queries(), queries);
      if (c.outcome == Outcome::kFound) {
        EXPECT_EQ(result.address.s_addr, known.s_addr);
      }
    }
  }
}

// The name server keeps the lookup waiting for 30 s: the caller's wait ends
// as soon as its wake-up descriptor is readable.
TEST(NameLookup, TheCallerLeavesALookupTheNameServerNeverAnswers) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  palomer::test::ScopedResolvConf resolv_conf("timeout:30 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  palomer::test::FakeNameServer name_server(Mode::kSilent);
  ASSERT_TRUE(name_server.Start(&why)) << why;
  EventFd wake;
  auto lookup = std::async(std::launch::async, [&] { return LookUpIpv4("nvr-gate.example", wake.fd()); });
  ASSERT_TRUE(name_server.WaitForQueries(1, 20s));
  wake.Signal();
  ASSERT_EQ(lookup.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(lookup.get().outcome, Outcome::kAbandoned);
}

}  // namespace
}  // namespace platform::name_lookup
