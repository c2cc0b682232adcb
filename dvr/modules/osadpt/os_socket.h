// Socket layer of the device network library on POSIX sockets: TCP connect
// with a time-out, timed waits for readiness, sends that never raise SIGPIPE,
// and closing. Every wait is a poll(); nothing here blocks without a limit
// unless the caller asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace osadpt {

enum class WaitResult { Ready, TimedOut, Error };

// Waits until fd is readable (or writable) for at most timeout_ms
// milliseconds; a negative time-out waits without limit. A peer that closed
// or reset the connection counts as ready, so the following recv() reports it.
WaitResult WaitReadable(int fd, int timeout_ms);
WaitResult WaitWritable(int fd, int timeout_ms);

// Creates a TCP socket and connects it to an IPv4 address (network byte
// order) and port (host order) within timeout_ms milliseconds. On success
// *fd_out holds a blocking, connected socket and the result is 0; otherwise
// the result is the errno of the failure (ETIMEDOUT when the time ran out)
// and no socket is left open.
int ConnectTcp(uint32_t address_be, uint16_t port, int timeout_ms, int* fd_out);

// send() with MSG_NOSIGNAL, retried on EINTR.
ssize_t SendSome(int fd, const void* data, size_t length);

// recv(), retried on EINTR.
ssize_t RecvSome(int fd, void* buffer, size_t length);

// Closes fd when it is open (not -1).
void CloseSocket(int fd);

}  // namespace osadpt
