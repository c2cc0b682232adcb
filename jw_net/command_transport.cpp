#include "command_transport.h"

#include <algorithm>
#include <cstring>

#include "jw_net.h"
#include "settings.h"
#include "trace/trace.h"

namespace jwnet {

int DirectTransport::Transact(uint32_t code, const void* payload, std::size_t length, unsigned char* rx,
                              std::size_t rx_size, std::size_t max_total, std::size_t* total, Socket* keep,
                              const ReplyFailures& failures) {
  const int timeout = endpoint_.connect_timeout_ms.load();
  const int reply_wait = CurrentSettings().command_reply_wait_ms;
  const std::size_t request_total =
      BuildRequest(request_, code, endpoint_.user, endpoint_.password, payload, length);

  Socket conn;
  const int st = TcpConnect(endpoint_.address.c_str(), endpoint_.port, timeout, &conn);
  if (st != 0) return st;
  // The reply wait counts from the request, for the whole reply.
  const platform::Deadline deadline = platform::Deadline::In(reply_wait);
  if (!TcpSendAll(conn.get(), request_, request_total, timeout)) return -5;

  std::memset(rx, 0, rx_size);
  constexpr std::size_t kPrefix = 12;
  bool silent = false;
  const std::size_t got = TcpRecvSome(conn.get(), rx, kPrefix, deadline, &silent);
  if (got == 0 && silent) return failures.silence;
  if (got < kPrefix) return silent ? failures.late : -5;
  const ReplyPrefix prefix = ReadReplyPrefix(rx);
  if (!prefix.magic_ok || prefix.total < kHeaderSize || prefix.total > rx_size) {
    platform::trace::Line("packetlen erro: %d\n", static_cast<int>(prefix.total));
    return -5;
  }
  const std::size_t rest = prefix.total - kPrefix;
  if (TcpRecvSome(conn.get(), rx + kPrefix, rest, deadline, &silent) < rest) return silent ? failures.late : -5;
  if (!ReplyAccepted(rx, prefix.total, max_total))
    return ReplyRefused(rx, prefix.total, max_total) ? failures.refusal : -5;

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
  return ExchangeCopy(code, payload, length, reply, reply_capacity, copied, data, {});
}

int DirectTransport::ExchangeTellingSilenceAndRefusal(uint32_t code, const void* payload, std::size_t length,
                                                      void* reply, std::size_t reply_capacity, std::size_t* copied) {
  return ExchangeCopy(code, payload, length, reply, reply_capacity, copied, nullptr,
                      {.silence = JW_NET_ERR_NO_REPLY, .refusal = JW_NET_ERR_UNAUTHORIZED});
}

int DirectTransport::ExchangeTellingNoAnswer(uint32_t code, const void* payload, std::size_t length, void* reply,
                                             std::size_t reply_capacity, std::size_t* copied) {
  return ExchangeCopy(code, payload, length, reply, reply_capacity, copied, nullptr,
                      {.silence = JW_NET_ERR_NO_REPLY, .late = JW_NET_ERR_NO_REPLY});
}

int DirectTransport::ExchangeCopy(uint32_t code, const void* payload, std::size_t length, void* reply,
                                  std::size_t reply_capacity, std::size_t* copied, Socket* data,
                                  const ReplyFailures& failures) {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  const int st =
      Transact(code, payload, length, reply_, sizeof reply_, kMaxReplyTotal, &total, data, failures);
  if (st != 0) return st;
  const std::size_t n = std::min(total - kHeaderSize, reply == nullptr ? 0 : reply_capacity);
  if (n > 0) std::memcpy(reply, reply_ + kHeaderSize, n);
  if (copied != nullptr) *copied = n;
  return 0;
}

int DirectTransport::ExchangeInto(uint32_t code, const void* payload, std::size_t length,
                                  unsigned char* buffer, std::size_t buffer_size, std::size_t* total) {
  std::lock_guard lock(mutex_);
  return Transact(code, payload, length, buffer, buffer_size, buffer_size, total, nullptr, {});
}

}  // namespace jwnet
