// Runs a piece of code on a thread of its own whose every flock() fails
// with a chosen error, as on a file system that takes no locks or when
// another process holds the lock: the rest of the process locks as usual.
#pragma once

#include <functional>

namespace palomer::recording_files::test {

// False when the thread's system call filter could not be set up (`act`
// did not run then).
bool RunWithLocksRefused(int error, const std::function<void()>& act);

}  // namespace palomer::recording_files::test
