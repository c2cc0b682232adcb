// One TCP connection to a device (or directory server): an address and port
// given once, then connected and closed as often as its user needs. Used by
// one thread at a time; another thread may only wake it with Shutdown() or
// stop it with Abort().
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "modules/osadpt/tcp_socket.h"

namespace vorevi {

struct ReceiveResult {
  osadpt::RecvStatus status = osadpt::RecvStatus::kError;
  std::size_t length = 0;
  // Success: data, or the peer closed (length 0).
  bool ok() const {
    return status == osadpt::RecvStatus::kData || status == osadpt::RecvStatus::kClosed;
  }
};

class DevConnection {
 public:
  // Longest address text a connection takes (dotted IPv4).
  static constexpr std::size_t kMaxAddressText = 16;
  // Each wait for room while sending.
  static constexpr int kSendWaitMs = 10000;

  void SetAddress(const std::string& address, std::uint16_t port);

  // Fails at once for port 0 or an address that is not dotted IPv4; waits
  // at most the connect time-out of the library settings.
  bool Connect();
  bool IsOpen() const { return socket_.IsOpen(); }

  bool SendAll(const std::uint8_t* data, std::size_t length);
  // Waits at most `seconds` for data, then receives once at most `capacity`.
  ReceiveResult Receive(std::uint8_t* buffer, std::size_t capacity, int seconds);
  ReceiveResult ReceiveMs(std::uint8_t* buffer, std::size_t capacity, int wait_ms);

  // Probes the connection while it is quiet (osadpt::TcpSocket::SetKeepAlive).
  bool SetKeepAlive(int idle_seconds, int interval_seconds, int probes) const;

  // Wakes a thread blocked on this connection (from another thread).
  void Shutdown() const;
  // Shuts down and closes; closing a closed connection does nothing.
  void Close();
  // From another thread: wakes the user and makes every later Connect fail
  // until ClearAbort(), so a worker that is between two requests cannot
  // start a new one that nothing would wake.
  void Abort();
  void ClearAbort();

 private:
  std::string address_;
  std::uint16_t port_ = 0;
  osadpt::TcpSocket socket_;
  // Close, Shutdown and the socket's creation never overlap, so a wake-up
  // never reaches a descriptor number that was closed and reused.
  mutable std::mutex fd_lock_;
  bool aborted_ = false;
};

}  // namespace vorevi
