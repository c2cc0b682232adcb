// Socket routines of the camera live path: connecting to a camera by its
// dotted address within a time limit, sending a whole request with a
// bounded wait for room, and waiting for readable data. Every routine works
// on a plain blocking TCP socket and never raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jwnet::live {

// Statuses these routines give (the library's own codes).
constexpr int kLiveFail = -1;
constexpr int kLiveSendFailed = -48;

// Opens a blocking TCP connection to host:port, waiting at most timeout_ms
// for it (a camera whose network drops every packet never answers the
// connect). The host is the login's dotted IPv4 address: a direct login
// takes no other, so no name is ever looked up here. 0 and the socket in
// *out_fd, or kLiveFail (and *out_fd = -1).
int LiveConnect(const std::string& host, uint16_t port, int timeout_ms, int* out_fd);

// Sends every byte; before each send waits at most 5 seconds for room.
// 0 or kLiveSendFailed.
int LiveSendAll(int fd, const void* data, std::size_t length);

// Waits at most `wait_ms` for data, then receives once into buf. 0 with the
// count in *got (at least 1); kLiveFail when nothing came in time, the peer
// closed or the receive failed.
int LiveRecvOnce(int fd, void* buf, std::size_t size, std::size_t* got, int wait_ms = 1000);

// Waits for `fd` to be readable (POLLIN) or for `wake_fd` (may be -1) to be
// signalled. Returns 1 readable, 0 timed out, -1 error, 2 woken.
// wait_ms < 0 waits without limit.
int WaitReadable(int fd, int wake_fd, int wait_ms);

// Asks the kernel for the largest receive buffer it allows on `fd`.
void SetLargestReceiveBuffer(int fd);

// Closes fd when it is open and sets it to -1.
void CloseSocket(int* fd);

// The IPv4 address (network order) a connected socket reaches, 0 when unknown.
uint32_t PeerAddress(int fd);

}  // namespace jwnet::live
