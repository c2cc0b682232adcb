#include "command_transport.h"

#include <algorithm>
#include <cstring>

#include "jw_net.h"
#include "settings.h"
#include "trace/trace.h"

namespace jwnet {

int DirectTransport::Transact(uint32_t code, const void* payload, std::size_t length, unsigned char* rx,
                              std::size_t rx_size, std::size_t max_total, std::size_t* total, Socket* keep,
                              int silence, int refusal) {
  const int timeout = endpoint_.connect_timeout_ms.load();
  const int reply_wait = CurrentSettings().command_reply_wait_ms;
  const std::size_t request_total =
      BuildRequest(request_, code, endpoint_.user, endpoint_.password, payload, length);

  Socket conn;
  const int st = TcpConnect(endpoint_.address.c_str(), endpoint_.port, timeout, &conn);
  if (st != 0) return st;
  if (!TcpSendAll(conn.get(), request_, request_total, timeout)) return -5;

  std::memset(rx, 0, rx_size);
  constexpr std::size_t kPrefix = 12;
  bool silent = false;
  const std::size_t got = TcpRecvSome(conn.get(), rx, kPrefix, reply_wait, &silent);
  if (got == 0 && silent) return silence;
  if (got < kPrefix) return -5;
  const ReplyPrefix prefix = ReadReplyPrefix(rx);
  if (!prefix.magic_ok || prefix.total < kHeaderSize || prefix.total > rx_size) {
    platform::trace::Line("packetlen erro: %d\n", static_cast<int>(prefix.total));
    return -5;
  }
  const std::size_t rest = prefix.total - kPrefix;
  if (TcpRecvSome(conn.get(), rx + kPrefix, rest, reply_wait) < rest) return -5;
  if (!ReplyAccepted(rx, prefix.total, max_total)) return ReplyRefused(rx, prefix.total, max_total) ? refusal : -5;

  *total = prefix.total;
  if (keep != nullptr) *keep = std::move(conn);
  return 0;
}

int DirectTransport::Exchange(uint32_t code, const void* payload, std::size_t length, void* reply,
                              std::size_t reply_capacity, std::size_t* copied) {
  return ExchangeKeepOpen(code, payload, length, reply, reply_capacity, copied, nullptr);
}

int DirectTransport::ExchangeKeepOpen(uint32_t code, const void* payload, std::size_t length, void* reply,
                                      std::size_t reply_capacity, std::size_t* copied, Socket* data) {
  return ExchangeCopy(code, payload, length, reply, reply_capacity, copied, data, -5, -5);
}

int DirectTransport::ExchangeTellingSilenceAndRefusal(uint32_t code, const void* payload, std::size_t length,
                                                      void* reply, std::size_t reply_capacity, std::size_t* copied) {
  return ExchangeCopy(code, payload, length, reply, reply_capacity, copied, nullptr, JW_NET_ERR_NO_REPLY,
                      JW_NET_ERR_UNAUTHORIZED);
}

int DirectTransport::ExchangeCopy(uint32_t code, const void* payload, std::size_t length, void* reply,
                                  std::size_t reply_capacity, std::size_t* copied, Socket* data, int silence,
                                  int refusal) {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  const int st =
      Transact(code, payload, length, reply_, sizeof reply_, kMaxReplyTotal, &total, data, silence, refusal);
  if (st != 0) return st;
  const std::size_t n = std::min(total - kHeaderSize, reply == nullptr ? 0 : reply_capacity);
  if (n > 0) std::memcpy(reply, reply_ + kHeaderSize, n);
  if (copied != nullptr) *copied = n;
  return 0;
}

int DirectTransport::ExchangeInto(uint32_t code, const void* payload, std::size_t length,
                                  unsigned char* buffer, std::size_t buffer_size, std::size_t* total) {
  std::lock_guard lock(mutex_);
  return Transact(code, payload, length, buffer, buffer_size, buffer_size, total, nullptr, -5, -5);
}

}  // namespace jwnet
