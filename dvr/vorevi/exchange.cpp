#include "vorevi/exchange.h"

#include "XJ_VorEvi.h"
#include "vorevi/byte_order.h"

namespace vorevi {

int ExchangeRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length,
                    bool connect_first, int seconds, std::size_t head_size) {
  *length = 0;
  if (connect_first && !conn.Connect()) return QZ_DVR_NET_E_CONNECT;
  if (!conn.SendAll(packet.data(), packet.size())) {
    conn.Close();
    return QZ_DVR_NET_E_SEND;
  }
  packet.Clear();
  std::uint8_t* buf = packet.data();
  std::size_t received = 0;
  std::size_t total = 0;  // known once the head is complete
  int empty_reads = 0;
  for (;;) {
    const std::size_t target = total != 0 ? total : head_size;
    if (received >= target && total != 0) break;
    const ReceiveResult r = conn.Receive(buf + received, target - received, seconds);
    if (!r.ok()) return QZ_DVR_NET_E_RECEIVE;
    if (r.length == 0) {
      if (++empty_reads > 2) return QZ_DVR_NET_E_RECEIVE;
      continue;
    }
    received += r.length;
    if (total == 0 && received >= head_size) {
      total = GetLe32(buf);
      // A reply larger than the packet cannot be read; one shorter than its
      // own head is malformed.
      if (total > RequestPacket::size() || total < kReplyHeadSize) return QZ_DVR_NET_E_RECEIVE;
    }
  }
  *length = total;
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
