/*
 * Moves requests and replies over a device connection. The exchange functions send, then feed
 * socket reads through a ReplyReader, which asks for the head, learns the total size from it and
 * then asks for just the rest. Two further helpers read a fixed number of bytes without a head,
 * one limited by the number of reads, the other by a total time. Apart from a failed send, closing
 * the connection is left to the caller.
 */
#include "vorevi/exchange.h"

#include <algorithm>
#include <chrono>

#include "XJ_VorEvi.h"
#include "vorevi/byte_order.h"

namespace vorevi {

ReplyReader::ReplyReader(std::uint8_t* buffer, std::size_t capacity, std::size_t head_size,
                         std::size_t max_total)
    : buffer_(buffer),
      capacity_(capacity),
      head_size_(head_size),
      max_total_(max_total < capacity ? max_total : capacity) {
  // The head must hold the size and error fields and fit the buffer; otherwise the reader starts
  // out bad and want() gives 0.
  if (head_size_ < kReplyHeadSize || head_size_ > capacity_) state_ = State::kBad;
}

std::size_t ReplyReader::want() const {
  if (state_ != State::kNeedMore) return 0;
  // With an 8-byte head and a total of 20, the reader asks for 8, then 12; if only 5 of the first
  // 8 arrive, it asks for 3 next.
  const std::size_t target = total_ != 0 ? total_ : head_size_;
  return target > received_ ? target - received_ : 0;
}

ReplyReader::State ReplyReader::Received(std::size_t n) {
  if (state_ != State::kNeedMore) return state_;
  // Counting more bytes than were asked for would move next() beyond the reply, so the reader
  // turns bad instead.
  if (n > want()) return state_ = State::kBad;
  received_ += n;
  if (total_ == 0 && received_ >= head_size_) {
    total_ = GetLe32(buffer_);
    // A size of 0 is refused here too, which leaves 0 in `total_` free to mean that the head is
    // not complete yet.
    if (total_ > max_total_ || total_ < kReplyHeadSize) return state_ = State::kBad;
  }
  if (total_ != 0 && received_ >= total_) state_ = State::kComplete;
  return state_;
}

namespace {

// ReadReply with the wait in milliseconds; `silence` is the status of a
// device that sent nothing at all within the first wait.
int ReadReplyWithin(DevConnection& conn, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t head_size, int wait_ms, int silence, std::size_t* length) {
  ReplyReader reader(buffer, capacity, head_size, capacity);
  int empty_reads = 0;
  while (reader.state() == ReplyReader::State::kNeedMore) {
    const ReceiveResult r = conn.ReceiveMs(reader.next(), reader.want(), wait_ms);
    // Only a timeout on the very first read counts as silence. After some bytes or an empty read
    // the device has reacted, and a timeout is a plain receive error.
    if (r.status == osadpt::RecvStatus::kTimeout && reader.received() == 0 && empty_reads == 0)
      return silence;
    if (!r.ok()) return QZ_DVR_NET_E_RECEIVE;
    // Empty reads are counted over the whole reply and not reset by data: lengths 0, 4, 0, 0 fail
    // at the fourth read.
    if (r.length == 0 && ++empty_reads > 2) return QZ_DVR_NET_E_RECEIVE;
    reader.Received(r.length);
  }
  if (reader.state() != ReplyReader::State::kComplete) return QZ_DVR_NET_E_RECEIVE;
  *length = reader.total();
  return QZ_DVR_NET_OK;
}

int SendAndReadReply(DevConnection& conn, RequestPacket& packet, std::size_t* length, bool connect_first,
                     int wait_ms, int silence, std::size_t head_size) {
  *length = 0;
  if (connect_first && !conn.Connect()) return QZ_DVR_NET_E_CONNECT;
  if (!conn.SendAll(packet.data(), packet.size())) {
    conn.Close();
    return QZ_DVR_NET_E_SEND;
  }
  // The reply overwrites the request in the same buffer. Clearing it leaves zeros, not request
  // bytes, after a short reply; to send again, the packet must be built anew.
  packet.Clear();
  return ReadReplyWithin(conn, packet.data(), packet.size(), head_size, wait_ms, silence, length);
}

}  // namespace

int ReadReply(DevConnection& conn, std::uint8_t* buffer, std::size_t capacity,
              std::size_t head_size, int seconds, std::size_t* length) {
  return ReadReplyWithin(conn, buffer, capacity, head_size, seconds * 1000, QZ_DVR_NET_E_RECEIVE, length);
}

int ExchangeRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length,
                    bool connect_first, int seconds, std::size_t head_size) {
  return SendAndReadReply(conn, packet, length, connect_first, seconds * 1000, QZ_DVR_NET_E_RECEIVE, head_size);
}

int ExchangeOpenRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length, int wait_ms,
                        std::size_t head_size) {
  return SendAndReadReply(conn, packet, length, true, wait_ms, QZ_DVR_NET_E_NO_REPLY, head_size);
}

// Never connects: the bytes continue a request already sent on this connection, so it must be
// open.
int ExchangeBytes(DevConnection& conn, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* reply, std::size_t capacity, std::size_t* reply_length,
                  int seconds) {
  *reply_length = 0;
  if (!conn.SendAll(data, length)) {
    conn.Close();
    return QZ_DVR_NET_E_SEND;
  }
  std::fill_n(reply, capacity, std::uint8_t{0});
  return ReadReply(conn, reply, capacity, kReplyHeadSize, seconds, reply_length);
}

// The wait applies to each read, so 3 reads of 5 seconds can take 15 in all. Unlike ReadReply, one
// empty read ends it.
bool ReceiveExactly(DevConnection& conn, std::uint8_t* buffer, std::size_t want, int seconds,
                    int max_reads) {
  std::size_t received = 0;
  for (int i = 0; i < max_reads && received < want; ++i) {
    const ReceiveResult r = conn.Receive(buffer + received, want - received, seconds);
    if (!r.ok() || r.length == 0) return false;
    received += r.length;
  }
  return received == want;
}

bool ReceiveWithin(DevConnection& conn, std::uint8_t* buffer, std::size_t want, int wait_ms,
                   std::size_t* received) {
  // The deadline is fixed once on a steady clock, so a slow trickle cannot extend it: of 5000 ms,
  // a first piece after 1200 leaves at most 3800 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  std::size_t got = 0;
  while (got < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const ReceiveResult r =
        conn.ReceiveMs(buffer + got, want - got, static_cast<int>(left.count()));
    if (r.status != osadpt::RecvStatus::kData) break;
    got += r.length;
  }
  // The count is stored on failure too, so a caller can tell a partial answer from none.
  if (received != nullptr) *received = got;
  return got == want;
}

}  // namespace vorevi
