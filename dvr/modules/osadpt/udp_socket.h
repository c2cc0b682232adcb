// The device library's UDP socket: datagrams to and from IPv4 addresses,
// timed receives by poll, and a wake-up that another thread uses to end a
// receive in progress (the owner closes the socket after joining it).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modules/osadpt/tcp_socket.h"

namespace osadpt {

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the socket and its wake-up; false on failure.
  bool Open();
  bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
  // Binds to addr:port; `share` lets other sockets bind the same port.
  bool Bind(const in_addr& addr, std::uint16_t port, bool share = false);
  bool EnableBroadcast();
  // Asks for socket buffers of at least these sizes (0 leaves one as is).
  void SetBufferSizes(int send_bytes, int receive_bytes);

  // Sends one datagram; the number of bytes sent, or -1.
  long SendTo(const void* data, std::size_t length, const in_addr& addr,
              std::uint16_t port) const;
  // Waits at most wait_ms (-1: no limit) for a datagram and takes it, cut
  // to `capacity`; `*received` is its real length, which exceeds `capacity`
  // when it was cut. kClosed means woken up.
  RecvStatus ReceiveFrom(void* buffer, std::size_t capacity, int wait_ms, std::size_t* received,
                         sockaddr_in* from) const;

  // Ends a receive in progress and every later one (from any thread).
  void Wake() const;
  // Closes the socket. Only the owner calls this, after any thread that
  // used the socket has been joined.
  void Close();

 private:
  std::atomic<int> fd_{-1};
  std::atomic<int> wake_fd_{-1};
};

}  // namespace osadpt
