// TCP for the peer-to-peer service: connects and listens with time-outs,
// whole sends and exact reads whose waits are bounded, and whole messages
// (header and body) read and written in one call. A thread blocked on a
// socket is woken by shutdown() from whoever stops it; the owner closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wire.h"

#include "files/owned_fd.h"

namespace p2p::net {

// Owns one socket descriptor; -1 when empty.
using Fd = platform::files::OwnedFd;

// "host:port" (host a name or a dotted address). False when unreadable.
bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port);

// Connects within timeout_ms; an empty Fd on failure.
Fd Connect(const std::string& host, uint16_t port, int timeout_ms);
// Listens on host:port (port 0: an ephemeral one); *bound gets the port.
Fd Listen(const std::string& host, uint16_t port, uint16_t* bound);
// Accepts one connection when one is waiting within wait_ms; empty otherwise.
Fd AcceptWithin(int listen_fd, int wait_ms);

// Waits until fd is readable (or closed) within wait_ms.
bool WaitReadable(int fd, int wait_ms);

// Sends every byte, waiting at most timeout_ms in all.
bool SendAll(int fd, const void* data, std::size_t length, int timeout_ms);

enum class Read { kOk, kClosed, kTimeout, kError, kTooLong };
// Reads exactly `length` bytes within timeout_ms in all.
Read ReadExact(int fd, void* buffer, std::size_t length, int timeout_ms);

// Sends one message.
bool SendMessage(int fd, const Header& h, const void* body, std::size_t length, int timeout_ms);
// Reads one message whose body is at most max_body bytes (kTooLong, with
// nothing read past the header, when it announces more).
Read ReadMessage(int fd, Message* out, uint32_t max_body, int timeout_ms);

}  // namespace p2p::net
