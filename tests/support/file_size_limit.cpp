/*
 * The constructor saves the old limit and signal handler, and Lift puts both back.
 */
#include "support/file_size_limit.h"

#include <csignal>

namespace palomer::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
  // Ignored before the limit takes hold, since SIGXFSZ by default ends the process.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  if (!set_) std::signal(SIGXFSZ, old_handler_);
}

FileSizeLimit::~FileSizeLimit() { Lift(); }

void FileSizeLimit::Lift() {
  if (!set_) return;
  ::setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, old_handler_);
  set_ = false;
}

}  // namespace palomer::test
