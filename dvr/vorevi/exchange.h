// The request/reply exchanges of the device protocol. A reply begins with a
// head: little-endian total size (head included) at offset 0 and error code
// at offset 4; the administrator check's head is 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorevi/dev_connection.h"
#include "vorevi/request_packet.h"

namespace vorevi {

inline constexpr std::size_t kReplyHeadSize = 8;

// Assembles one reply from the pieces a socket hands over: the head first
// (`head_size` bytes), then, once the head gives the total size, exactly the
// bytes still missing, so nothing after the reply is consumed. A total above
// `max_total`, or below the 8 bytes of the head's own fields, is refused.
class ReplyReader {
 public:
  enum class State { kNeedMore, kComplete, kBad };

  ReplyReader(std::uint8_t* buffer, std::size_t capacity, std::size_t head_size,
              std::size_t max_total);
  // Where the next read goes and how many bytes it may take.
  std::uint8_t* next() { return buffer_ + received_; }
  std::size_t want() const;
  // Accounts for `n` bytes read into next().
  State Received(std::size_t n);
  State state() const { return state_; }
  // The announced size (0 until the head is complete).
  std::size_t total() const { return total_; }
  std::size_t received() const { return received_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t head_size_;
  std::size_t max_total_;
  std::size_t received_ = 0;
  std::size_t total_ = 0;
  State state_ = State::kNeedMore;
};

// Reads one reply into `buffer` (at most `capacity` bytes, the announced
// size included): the head (`head_size` bytes), then the bytes still
// missing, in as many reads as they come in, each waiting at most `seconds`;
// two reads of 0 bytes are tolerated, a third ends the exchange. `*length`
// receives the announced size. QZ_DVR_NET_OK or QZ_DVR_NET_E_RECEIVE.
int ReadReply(DevConnection& conn, std::uint8_t* buffer, std::size_t capacity,
              std::size_t head_size, int seconds, std::size_t* length);

// Sends the 500-byte packet and reads the reply into it (cleared first):
// the head (`head_size` bytes) first, then the bytes still missing up to the
// announced size. `*length` receives the announced size. Fails with
// QZ_DVR_NET_E_CONNECT (connect_first and the connect failed),
// QZ_DVR_NET_E_SEND (the connection is then closed) or QZ_DVR_NET_E_RECEIVE
// (a failed read, a third read of 0 bytes, or a reply above 500 bytes).
int ExchangeRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length,
                    bool connect_first, int seconds, std::size_t head_size = kReplyHeadSize);

// ExchangeRequest for device open, which tells a silent device apart: each
// read waits at most `wait_ms`, and QZ_DVR_NET_E_NO_REPLY when not one byte
// of the reply came within the first wait.
int ExchangeOpenRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length, int wait_ms,
                        std::size_t head_size);

// The same for raw bytes that follow a request on its connection (a
// configuration block, a piece of an upgrade file): sends `length` bytes of
// `data`, then reads a reply into `reply` (cleared first; at most `capacity`
// bytes) with the same rules. `*reply_length` receives the announced size.
int ExchangeBytes(DevConnection& conn, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* reply, std::size_t capacity, std::size_t* reply_length,
                  int seconds);

// Reads exactly `want` bytes into `buffer` in at most `max_reads` reads of
// at most `seconds` wait each; false when they do not all arrive.
bool ReceiveExactly(DevConnection& conn, std::uint8_t* buffer, std::size_t want, int seconds,
                    int max_reads);

// Reads exactly `want` bytes into `buffer`, in as many pieces as they come,
// waiting at most `wait_ms` in all. False when the peer closes, a read fails
// or the time runs out first; `*received` (if given) is the count read.
bool ReceiveWithin(DevConnection& conn, std::uint8_t* buffer, std::size_t want, int wait_ms,
                   std::size_t* received = nullptr);

}  // namespace vorevi
