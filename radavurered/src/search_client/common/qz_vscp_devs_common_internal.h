// The message layer of the device search client over UDP: one datagram is
// one message (a head up to its blank line, then a body of "Content-Length"
// bytes), sending with a bounded wait, and the receive thread that hands
// every datagram to the client.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <thread>

#include "modules/vscp/dataproc/vscp_message.h"

namespace devs {

inline constexpr std::string_view kProtocol = "DOV/1.0";
inline constexpr std::size_t kHeadBufferSize = 2048;  // a head is at most 2,047 bytes
inline constexpr std::size_t kMaxDatagram = 65536;
inline constexpr int kWaitSeconds = 3;

// Reads one datagram as one message of the protocol. The head must end
// with CR LF CR LF within 2,047 bytes; a positive "Content-Length" takes
// that many bytes after the head as the body and must not exceed what the
// datagram holds (bytes after the body are passed over). Returns 0, or the
// reason the datagram is dropped (msg then untouched).
int ParseDovDatagram(std::span<const std::uint8_t> datagram, vscp::VscpMessage* msg);

// Waits up to `timeout_ms` for `fd` to become writable, then sends `bytes`
// as one datagram to `to`. 0, kTimedOut or kSendFailed.
int SendDovDatagram(int fd, const sockaddr_in& to, std::string_view bytes, int timeout_ms);

// The receive thread: waits for datagrams on a socket, in steps of at most
// the receive time-out so that its running flag is checked in between, and
// hands each datagram to a handler. A datagram larger than kMaxDatagram is
// dropped. A receive that fails for good ends the thread; the socket stays
// with its owner.
class DovReceiveThread {
 public:
  using Handler = std::function<void(std::span<const std::uint8_t> datagram, const sockaddr_in& from)>;

  DovReceiveThread();
  ~DovReceiveThread();
  DovReceiveThread(const DovReceiveThread&) = delete;
  DovReceiveThread& operator=(const DovReceiveThread&) = delete;

  // False when the thread could not be started.
  bool Start(int fd, int timeout_seconds, Handler handler);
  // Clears the running flag, wakes the thread and joins it.
  void Stop();

 private:
  void Loop();

  int fd_ = -1;
  int wake_fd_ = -1;
  int timeout_ms_ = kWaitSeconds * 1000;
  Handler handler_;
  std::atomic<bool> running_{false};
  std::atomic<bool> looping_{false};
  std::thread thread_;
};

}  // namespace devs
