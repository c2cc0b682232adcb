/*
 * Wraps one socket so that a second thread can wake or stop the thread using it. Opening, closing
 * and shutting down take fd_lock_, while the connect's wait, sends and receives run without it; a
 * blocked receive holding the lock would keep out the Shutdown meant to end it. An abort stays in
 * force until ClearAbort, and Connect tests for it before and after its wait.
 */
#include "vorevi/dev_connection.h"

#include "vorevi/net_settings.h"

namespace vorevi {

void DevConnection::SetAddress(const std::string& address, std::uint16_t port) {
  address_ = address;
  port_ = port;
}

bool DevConnection::Connect() {
  in_addr addr{};
  if (port_ == 0 || !osadpt::ParseIpv4(address_.c_str(), &addr)) return false;
  {
    // The socket is made under the lock: an Abort from now on shuts it
    // down, which ends the connect's wait at once.
    std::lock_guard<std::mutex> guard(fd_lock_);
    if (aborted_ || !socket_.Open()) return false;
  }
  const bool ok = socket_.ConnectOpened(addr, port_, NetSettings::Instance().ConnectTimeoutMs());
  std::lock_guard<std::mutex> guard(fd_lock_);
  // The abort may have arrived just as the connect succeeded, so success alone is not enough. On
  // false the socket is closed, and the caller has nothing to clean up.
  if (ok && !aborted_) return true;
  socket_.Close();
  return false;
}

bool DevConnection::SetKeepAlive(int idle_seconds, int interval_seconds, int probes) const {
  std::lock_guard<std::mutex> guard(fd_lock_);
  return socket_.SetKeepAlive(idle_seconds, interval_seconds, probes);
}

void DevConnection::Shutdown() const {
  std::lock_guard<std::mutex> guard(fd_lock_);
  socket_.Shutdown();
}

void DevConnection::Close() {
  std::lock_guard<std::mutex> guard(fd_lock_);
  socket_.Close();
}

void DevConnection::Abort() {
  std::lock_guard<std::mutex> guard(fd_lock_);
  aborted_ = true;
  socket_.Shutdown();
}

void DevConnection::ClearAbort() {
  std::lock_guard<std::mutex> guard(fd_lock_);
  aborted_ = false;
}

bool DevConnection::SendAll(const std::uint8_t* data, std::size_t length) {
  return socket_.SendAll(data, length, kSendWaitMs);
}

ReceiveResult DevConnection::Receive(std::uint8_t* buffer, std::size_t capacity, int seconds) {
  return ReceiveMs(buffer, capacity, seconds * 1000);
}

ReceiveResult DevConnection::ReceiveMs(std::uint8_t* buffer, std::size_t capacity, int wait_ms) {
  ReceiveResult r;
  r.status = socket_.ReceiveOnce(buffer, capacity, wait_ms, &r.length);
  return r;
}

}  // namespace vorevi
