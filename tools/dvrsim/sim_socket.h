// The simulator's own sockets (device side): a listener on 127.0.0.1 (or a
// given address), and a connected peer with exact reads and full writes.
// Blocking calls end when another thread calls Shutdown().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dvrsim {

class SimListener {
 public:
  SimListener() = default;
  ~SimListener();
  SimListener(const SimListener&) = delete;
  SimListener& operator=(const SimListener&) = delete;

  // Binds and listens; port 0 picks an ephemeral port.
  bool Listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  // Waits for a connection at most `wait`; -1 when none came (or stopped).
  int Accept(std::chrono::milliseconds wait);
  // Wakes a thread waiting in Accept.
  void Shutdown();
  void Close();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class SimPeer {
 public:
  explicit SimPeer(int fd) : fd_(fd) {}
  ~SimPeer();
  SimPeer(const SimPeer&) = delete;
  SimPeer& operator=(const SimPeer&) = delete;

  // Waits at most `wait`, then reads once at most `n` bytes: the count, 0
  // when the peer closed (or on error), -1 when nothing came in time.
  long ReadSome(std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds wait);
  bool WriteAll(const std::uint8_t* data, std::size_t n);
  // Waits at most `wait`; true when the peer closed or the socket was shut
  // down meanwhile (data the peer sends is read and dropped).
  bool WaitForClose(std::chrono::milliseconds wait);
  void Shutdown();
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace dvrsim
