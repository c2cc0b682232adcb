// Host name lookups against a name server of the test's own: what each
// answer, and no answer, reads as, on the caller's thread and on a thread of
// the lookup's own; a lookup that cannot be made for want of descriptors,
// which carries the system's error apart from a silent name server; and a
// lookup the caller leaves while the name server keeps it waiting.
#include "name_lookup/name_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>

#include "support/descriptors_taken.h"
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

// Each answer reads as what it says, and so does no answer; a lookup made
// while every descriptor the process may open is taken could not be made,
// and says why (EMFILE) with no query sent, where the name server's silence
// carries no error.
TEST(NameLookup, EachAnswerAndNoAnswerReadsAsWhatItSays) {
  PALOMER_REQUIRE_PRIVATE_NAME_SERVICE();
  palomer::test::ScopedResolvConf resolv_conf("timeout:1 attempts:1");
  std::string why;
  ASSERT_TRUE(resolv_conf.ok(&why)) << why;
  in_addr known{};
  ASSERT_EQ(inet_pton(AF_INET, "10.1.2.3", &known), 1);
  struct Case {
    const char* what;
    Mode mode;
    bool descriptors_taken;
    Outcome outcome;
    int error;
  };
  const Case cases[] = {
      {"silent server", Mode::kSilent, false, Outcome::kNoAnswer, 0},
      {"no such name", Mode::kNoSuchName, false, Outcome::kNoSuchName, 0},
      {"known name", Mode::kAddress, false, Outcome::kFound, 0},
      {"known name, every descriptor taken", Mode::kAddress, true, Outcome::kNoAnswer, EMFILE},
  };
  EventFd quiet;  // never signalled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    palomer::test::FakeNameServer name_server(c.mode, known);
    ASSERT_TRUE(name_server.Start(&why)) << why;
    for (const int wake_fd : {-1, quiet.fd()}) {
      SCOPED_TRACE(wake_fd < 0 ? "on the caller's thread" : "on a thread of its own");
      const int queries = name_server.Queries();
      Result result;
      {
        std::optional<palomer::test::DescriptorsTaken> taken;
        if (c.descriptors_taken) {
          ASSERT_TRUE(taken.emplace().taken());
        }
        result = LookUpIpv4("nvr-gate.example", wake_fd);
      }
      EXPECT_EQ(result.outcome, c.outcome);
      EXPECT_EQ(result.error, c.error);
      EXPECT_EQ(name_server.Queries() > queries, !c.descriptors_taken);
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
