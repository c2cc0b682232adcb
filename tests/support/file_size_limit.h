// The process's file size limit (RLIMIT_FSIZE) for a test, with SIGXFSZ
// ignored: a write past it fails with EFBIG, as a write on a full drive
// fails with ENOSPC, without any privilege or mount. The limit holds for
// every thread of the process and each file alike, and is lifted again
// when the object goes.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace palomer::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit is in force.
  bool set() const { return set_; }
  // Lifts the limit before the object goes (room came back).
  void Lift();

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool set_ = false;
};

}  // namespace palomer::test
