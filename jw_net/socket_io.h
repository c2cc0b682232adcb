// The TCP routines every direct connection of the library uses: a connect
// with a time-out to a dotted IPv4 address, a send that waits for room with
// a time-out, and receives whose every wait is bounded. A socket that a
// worker must be woken from is shut down by its stopper; the owner closes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "deadline/deadline.h"
#include "files/owned_fd.h"

namespace jwnet {

// How long one receive waits for the device, whatever the login's time-outs.
inline constexpr int kReceiveWaitMs = 8000;

// Owns one socket descriptor; -1 when empty.
using Socket = platform::files::OwnedFd;

// True when `address` is a dotted IPv4 address (four decimal parts 0..255).
bool IsDottedIPv4(const char* address);

// Connects to address:port within timeout_ms. 0 and the socket; -2 for
// port 0, an address that is not dotted IPv4 or no socket; -12 when the
// connection is refused or times out. On failure *out stays empty (-1).
int TcpConnect(const char* address, uint16_t port, int timeout_ms, Socket* out);

// Sends every byte, waiting at most timeout_ms for room before each send.
bool TcpSendAll(int fd, const void* data, std::size_t length, int timeout_ms);

// Receives up to `length` bytes: each wait for data lasts at most wait_ms;
// stops early when the peer closes, fails or stays silent (then *silent is
// set, when given). Returns the number of bytes read (0 when nothing came).
std::size_t TcpRecvSome(int fd, void* buffer, std::size_t length, int wait_ms = kReceiveWaitMs,
                        bool* silent = nullptr);
// The same, all of it by `deadline` (a limited one): the waits share what is
// left of it, so bytes that keep coming slowly do not stretch it; once it
// has passed, *silent is set and what came is returned.
std::size_t TcpRecvSome(int fd, void* buffer, std::size_t length, const platform::Deadline& deadline,
                        bool* silent = nullptr);

}  // namespace jwnet
