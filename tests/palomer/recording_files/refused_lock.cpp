/*
 * Installs a seccomp filter on a short-lived thread, runs the callback there and joins it; an
 * installed filter cannot be removed, so it has to end with its thread.
 */
#include "refused_lock.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <thread>

namespace palomer::recording_files::test {

bool RunWithLocksRefused(int error, const std::function<void()>& act) {
  bool filtered = false;
  // A filter set without synchronising threads holds for the calling
  // thread alone (and the threads it starts).
  std::thread([&] {
    // A match on the call number falls through to the errno return; any other number skips one
    // instruction to the allow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without no_new_privs, an unprivileged process may not install a filter.
    filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
    if (filtered) act();
  }).join();
  return filtered;
}

}  // namespace palomer::recording_files::test
