// Every descriptor the process may still open, taken for a test: the soft
// limit of open descriptors (RLIMIT_NOFILE) is lowered to a few above those
// open now, and the free ones below it are taken, so that the next open,
// socket or pipe of any thread fails with EMFILE as at the program's limit,
// quickly whatever the hard limit is. They are taken once the process's
// open descriptors have stayed the same for a second, so that no close
// under way frees one later. Given back, and the limit restored, when the
// object goes (or by GiveBack).
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace palomer::test {

class DescriptorsTaken {
 public:
  DescriptorsTaken();
  ~DescriptorsTaken();
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  // Whether every descriptor is taken (an open failed with EMFILE).
  bool taken() const { return taken_; }
  // The soft limit in force while they are taken.
  rlim_t limit() const { return limit_; }
  // How the program tells the shortage meanwhile: the system's words with
  // that limit ("Too many open files; limit 80").
  std::string Reason() const;
  void GiveBack();

 private:
  rlimit old_{};
  rlim_t limit_ = 0;
  std::vector<int> held_;
  bool lowered_ = false;
  bool taken_ = false;
};

}  // namespace palomer::test
