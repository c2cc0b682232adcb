// Looking a host name up for its first IPv4 address, telling a name that
// does not exist apart from a name server that gave no answer, and, for a
// caller that a stop must not hold, a lookup it can leave: the lookup runs
// on a thread of its own that owns everything it touches, and the caller's
// wait ends as soon as its wake-up descriptor becomes readable.
#pragma once

#include <netinet/in.h>

#include <string>

namespace platform::name_lookup {

enum class Outcome {
  kFound,
  // The name server said the name does not exist or has no IPv4 address,
  // or the text cannot be a host name.
  kNoSuchName,
  // No answer came: the name server did not answer in time or failed, or
  // the lookup could not be made (a failure of the system).
  kNoAnswer,
  // The caller stopped waiting (its wake-up descriptor became readable).
  kAbandoned,
};

struct Result {
  Outcome outcome = Outcome::kNoAnswer;
  in_addr address{};  // kFound: the first IPv4 address
  // kNoAnswer: the system's error number when the lookup could not be made
  // (descriptors that ran out, say: EMFILE), else 0.
  int error = 0;
};

// How a getaddrinfo() result code reads.
Outcome OutcomeOf(int getaddrinfo_status);

// Looks `host` up on the calling thread.
Result LookUpIpv4(const std::string& host);
// Looks `host` up on a thread of its own and waits for it, or, when
// `wake_fd` is not -1, until `wake_fd` becomes readable: then kAbandoned at
// once, the lookup ending by itself later.
Result LookUpIpv4(const std::string& host, int wake_fd);

}  // namespace platform::name_lookup
