// Socket helpers of the camera simulator: bounded reads and whole sends on
// a blocking TCP socket, and the loopback listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ipcsim {

// Reads exactly `length` bytes unless the peer closes, fails or stays
// silent for wait_ms; returns the bytes read.
std::size_t ReadUpTo(int fd, void* buffer, std::size_t length, int wait_ms);
// Waits until `length` bytes can be peeked (or the peer closes / wait_ms
// pass); returns how many are there.
std::size_t PeekUpTo(int fd, void* buffer, std::size_t length, int wait_ms);
// Sends every byte; false when the peer is gone.
bool SendAll(int fd, const void* data, std::size_t length);
// Waits until the peer closes or wait_ms pass (data it sends is dropped
// into `sink` when given).
void WaitForClose(int fd, int wait_ms, std::vector<uint8_t>* sink = nullptr);
// A TCP listener on 127.0.0.1:port (0 = ephemeral); -1 on failure.
int ListenLoopback(uint16_t port, uint16_t* bound_port);

}  // namespace ipcsim
