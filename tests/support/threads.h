// This process's threads, for tests that check a stop left none behind.
// A thread that is on its way out is not counted: the kernel still lists a
// thread for a moment after a join has returned, while it finishes exiting.
#pragma once

#include <string>

namespace palomer::test {

// Threads of this process, all or those with the given name; -1 when they
// cannot be read.
int ThreadCount();
int ThreadsNamed(const std::string& name);

}  // namespace palomer::test
