// Trace lines of the libraries: notes for whoever debugs a device session.
// They never go to standard output, which belongs to the host program: they
// are written to standard error when the environment variable PALOMER_TRACE
// is set to anything but "" or "0", and dropped otherwise. A line never
// carries credentials or message contents.
#pragma once

namespace platform::trace {

// Whether trace lines are written (read from the environment on every call).
bool Enabled();

// One printf-style line (the format gives its own line end).
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform::trace
