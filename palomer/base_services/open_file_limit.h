// The program's limit of open descriptors (files, sockets, pipes) and the
// words that tell the operator why something could not be opened. At start
// the soft limit is raised to the hard one, as programs that hold many
// files and sockets do: the live view of a few devices alone takes dozens.
// What could not be made because the descriptors ran out is told with the
// system's reason and the limit in force.
#pragma once

#include <cstdint>
#include <string>

namespace palomer {

// Raises the process's soft limit of open descriptors to its hard limit
// (to the system's most a process may have when the hard one is
// unlimited). Returns the soft limit in force afterwards (0: unknown).
std::uint64_t RaiseOpenFileLimit();
// The soft limit of open descriptors in force (0: unknown or unlimited).
std::uint64_t OpenFileLimit();
// Whether `error` (an errno) says that descriptors ran out: the process's
// (EMFILE) or the system's (ENFILE).
bool IsDescriptorShortage(int error);
// The shortage of descriptors a call that just failed met, as an error
// number: `error` (the errno it left, or 0) when it is one, EMFILE when the
// process can open none now, else 0. For the device libraries' calls, whose
// status codes say only that a connection could not be made.
int DescriptorShortageOf(int error);
// The system's words for `error`, untranslated; for the process's
// shortage of descriptors with its limit: "Too many open files; limit 64".
std::string ErrorReason(int error);

}  // namespace palomer
