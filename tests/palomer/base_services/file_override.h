// Tests of files that the program may not read or write: a test running
// as root drops, for its own thread, the capabilities that let it pass
// over a file's permission bits, and meets them as any user would.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace palomer::test {

// Without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in the calling thread's
// effective set while it lives (they stay permitted, and come back when it
// goes). A process without them is left as it is.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct fewer[2];
    std::memcpy(fewer, saved_, sizeof fewer);
    fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, fewer) == 0;
  }
  ~WithoutFileOverride() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace palomer::test
