#include "vorevi/exchange.h"

#include "XJ_VorEvi.h"
#include "vorevi/byte_order.h"

namespace vorevi {

ReplyReader::ReplyReader(std::uint8_t* buffer, std::size_t capacity, std::size_t head_size,
                         std::size_t max_total)
    : buffer_(buffer),
      capacity_(capacity),
      head_size_(head_size),
      max_total_(max_total < capacity ? max_total : capacity) {
  if (head_size_ < kReplyHeadSize || head_size_ > capacity_) state_ = State::kBad;
}

std::size_t ReplyReader::want() const {
  if (state_ != State::kNeedMore) return 0;
  const std::size_t target = total_ != 0 ? total_ : head_size_;
  return target > received_ ? target - received_ : 0;
}

ReplyReader::State ReplyReader::Received(std::size_t n) {
  if (state_ != State::kNeedMore) return state_;
  if (n > want()) return state_ = State::kBad;
  received_ += n;
  if (total_ == 0 && received_ >= head_size_) {
    total_ = GetLe32(buffer_);
    if (total_ > max_total_ || total_ < kReplyHeadSize) return state_ = State::kBad;
  }
  if (total_ != 0 && received_ >= total_) state_ = State::kComplete;
  return state_;
}

int ExchangeRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length,
                    bool connect_first, int seconds, std::size_t head_size) {
  *length = 0;
  if (connect_first && !conn.Connect()) return QZ_DVR_NET_E_CONNECT;
  if (!conn.SendAll(packet.data(), packet.size())) {
    conn.Close();
    return QZ_DVR_NET_E_SEND;
  }
  packet.Clear();
  ReplyReader reader(packet.data(), packet.size(), head_size, packet.size());
  int empty_reads = 0;
  while (reader.state() == ReplyReader::State::kNeedMore) {
    const ReceiveResult r = conn.Receive(reader.next(), reader.want(), seconds);
    if (!r.ok()) return QZ_DVR_NET_E_RECEIVE;
    if (r.length == 0 && ++empty_reads > 2) return QZ_DVR_NET_E_RECEIVE;
    reader.Received(r.length);
  }
  if (reader.state() != ReplyReader::State::kComplete) return QZ_DVR_NET_E_RECEIVE;
  *length = reader.total();
  return QZ_DVR_NET_OK;
}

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

}  // namespace vorevi
