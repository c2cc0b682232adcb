// A bulk transfer of a direct login: one command sent with keep-open, a
// 16-byte reply announcing the total, then that many bytes on the same
// connection, handed block by block to a callback on a worker thread and
// closed by an end call when the data ran out (never after a stop).
// Clip downloads and playbacks by time are this with their own callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "bulk_receive.h"
#include "callback_slot.h"
#include "command_header.h"
#include "command_transport.h"
#include "request_records.h"
#include "socket_worker.h"

namespace jwnet {

template <typename Fn>
class BulkTransfer {
 public:
  // block(fn, user, data, length) delivers one block; end(fn, user) the end call.
  using Block = std::function<void(Fn, void*, const char*, int)>;
  using End = std::function<void(Fn, void*)>;

  ~BulkTransfer() { Stop(); }

  void SetCallback(Fn fn, void* user) { callback_.Set(fn, user); }

  // Sends the command and starts the worker: 0, the command's status, or -35.
  int Start(DirectTransport& transport, uint32_t code, const unsigned char* payload, std::size_t length,
            Block block, End end) {
    unsigned char reply[kTransferReplySize] = {};
    Socket conn;
    const int st = transport.ExchangeKeepOpen(code, payload, length, reply, sizeof reply, nullptr, &conn);
    if (st != 0) return st;
    total_ = ReadLe64(reply);
    auto body = [this, block = std::move(block)](int fd, const std::atomic<bool>& running) {
      // Nothing is received before a callback is there to take it.
      if (!callback_.WaitUntilSet(running)) return;
      ReceiveBulk(fd, total_, running, [&](const char* data, int n) {
        callback_.Invoke([&](Fn fn, void* user) { block(fn, user, data, n); });
      });
    };
    auto done = [this, end = std::move(end)](bool stopped) {
      if (!stopped) callback_.Invoke([&](Fn fn, void* user) { end(fn, user); });
    };
    return worker_.Start(std::move(conn), std::move(body), std::move(done)) ? 0 : -35;
  }

  // Stops the worker without an end call and forgets the callback.
  void Stop() {
    worker_.RequestStop();
    callback_.Clear();
    worker_.Join();
  }

  bool running() const { return worker_.running(); }
  bool IsWorkerThread() const { return worker_.IsWorkerThread(); }
  uint64_t total() const { return total_; }

 private:
  CallbackSlot<Fn> callback_;
  SocketWorker worker_;
  uint64_t total_ = 0;
};

}  // namespace jwnet
