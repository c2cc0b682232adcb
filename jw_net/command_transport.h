// How a command of the camera protocol reaches the device and its reply
// comes back. A login holds one transport: the direct one below (a short
// TCP connection per command) or the peer-to-peer one (I/O-control
// messages of the peer-to-peer service), which share the header layout of
// command_header.h. Data operations that keep the connection for the bulk
// data that follows use the direct transport's keep-open exchange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "command_header.h"
#include "socket_io.h"

namespace jwnet {

class CommandTransport {
 public:
  virtual ~CommandTransport() = default;
  // Sends one command with its payload and waits for the reply. On success
  // copies the reply payload into `reply`, never more than reply_capacity
  // bytes, and sets *copied (when given) to the number of bytes copied.
  // Returns 0 or a negative status (the peer-to-peer transport: -1).
  virtual int Exchange(uint32_t code, const void* payload, std::size_t length, void* reply,
                       std::size_t reply_capacity, std::size_t* copied) = 0;
  virtual bool peer_to_peer() const = 0;
};

// Where a direct login reaches its device and with which account.
struct DirectEndpoint {
  std::string address;
  uint16_t port = 0;
  std::string user;
  std::string password;
  std::atomic<int> connect_timeout_ms{5000};
};

class DirectTransport final : public CommandTransport {
 public:
  explicit DirectTransport(const DirectEndpoint& endpoint) : endpoint_(endpoint) {}

  int Exchange(uint32_t code, const void* payload, std::size_t length, void* reply,
               std::size_t reply_capacity, std::size_t* copied) override;
  bool peer_to_peer() const override { return false; }

  // As Exchange, but on success the connection stays open and moves to
  // *data for the bulk data the device sends after the reply.
  int ExchangeKeepOpen(uint32_t code, const void* payload, std::size_t length, void* reply,
                       std::size_t reply_capacity, std::size_t* copied, Socket* data);

  // Reads the whole reply, header included, into `buffer` (cleared first),
  // accepting a total length up to buffer_size. *total gets the length.
  int ExchangeInto(uint32_t code, const void* payload, std::size_t length, unsigned char* buffer,
                   std::size_t buffer_size, std::size_t* total);

  // As Exchange, but a device that sends not one byte of its reply within
  // the wait gives JW_NET_ERR_NO_REPLY, and a whole, well-formed reply whose
  // result refuses the request gives JW_NET_ERR_UNAUTHORIZED (every other
  // exchange: -5 for both, as for a reply that does not check out).
  int ExchangeTellingSilenceAndRefusal(uint32_t code, const void* payload, std::size_t length, void* reply,
                                       std::size_t reply_capacity, std::size_t* copied);

  // As Exchange, but a device whose reply has not come whole within the
  // wait, whether it sent nothing or sends too slowly, gives
  // JW_NET_ERR_NO_REPLY (a device that did not answer in time, told apart
  // from a refusal).
  int ExchangeTellingNoAnswer(uint32_t code, const void* payload, std::size_t length, void* reply,
                              std::size_t reply_capacity, std::size_t* copied);

 private:
  // The status of each way a reply can fail where an exchange tells it apart
  // (-5 where it does not).
  struct ReplyFailures {
    int silence = -5;  // not one byte within the wait
    int late = -5;     // some of it, but not all within the wait
    int refusal = -5;  // a well-formed reply with a nonzero result
  };
  // Every exchange waits the command reply wait for its whole reply,
  // counted from the request.
  int Transact(uint32_t code, const void* payload, std::size_t length, unsigned char* rx, std::size_t rx_size,
               std::size_t max_total, std::size_t* total, Socket* keep, const ReplyFailures& failures);
  int ExchangeCopy(uint32_t code, const void* payload, std::size_t length, void* reply, std::size_t reply_capacity,
                   std::size_t* copied, Socket* data, const ReplyFailures& failures);

  const DirectEndpoint& endpoint_;
  std::mutex mutex_;  // one exchange at a time over the buffers below
  unsigned char request_[kCommandBufferSize];
  unsigned char reply_[kCommandBufferSize];
};

}  // namespace jwnet
