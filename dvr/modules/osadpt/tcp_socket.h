// The device library's socket layer: one owned TCP socket, a connect with a
// time-out, timed waits by poll, and sends that never raise SIGPIPE.
// A thread blocked in a wait or receive on a socket is woken by Shutdown()
// from another thread; the socket is closed only by its owner afterwards.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace osadpt {

enum class WaitResult { kReady, kTimeout, kError };

enum class RecvStatus {
  kData,     // at least one byte
  kClosed,   // the peer closed the connection (0 bytes)
  kTimeout,  // nothing within the wait
  kError,    // the receive failed
};

// Parses strict dotted IPv4 text ("a.b.c.d", decimal); false otherwise.
bool ParseIpv4(const char* text, in_addr* out);
// Dotted text of an address in network order.
std::string Ipv4Text(const in_addr& addr);

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket() { Close(); }
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to addr:port, waiting at most timeout_ms for the connect to
  // complete. Closes any earlier socket first. False on any failure (the
  // socket is then closed).
  bool Connect(const in_addr& addr, std::uint16_t port, int timeout_ms);
  // The same in two steps: Open makes the new socket (closing any earlier
  // one), ConnectOpened connects it. A Shutdown between the two, or during
  // the connect, ends the connect's wait at once.
  bool Open();
  bool ConnectOpened(const in_addr& addr, std::uint16_t port, int timeout_ms);

  // Takes ownership of an already connected socket (closing any earlier one).
  void Adopt(int fd);

  bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }

  // Waits until readable or writable, at most timeout_ms (-1: no limit).
  WaitResult WaitReadable(int timeout_ms) const;
  WaitResult WaitWritable(int timeout_ms) const;

  // Sends every byte; each wait for room lasts at most wait_ms.
  bool SendAll(const void* data, std::size_t length, int wait_ms) const;

  // Waits at most wait_ms for data, then receives once at most `capacity`
  // bytes; `*received` is the count (0 unless kData).
  RecvStatus ReceiveOnce(void* buffer, std::size_t capacity, int wait_ms,
                         std::size_t* received) const;

  // Asks the system to probe a connection that has been quiet for
  // `idle_seconds`, every `interval_seconds`, and to fail it (a pending
  // receive then fails) after `probes` probes without an answer: a peer
  // that went away without closing is noticed. False when not connected or
  // an option is refused.
  bool SetKeepAlive(int idle_seconds, int interval_seconds, int probes) const;

  // Shuts both directions down; a thread blocked on the socket wakes up.
  // Safe to call from another thread while the owner waits on the socket.
  void Shutdown() const;
  // Shuts down and closes. Only the owner calls this, after any thread that
  // used the socket has been joined.
  void Close();

 private:
  WaitResult Wait(short events, int timeout_ms) const;
  std::atomic<int> fd_{-1};
};

}  // namespace osadpt
