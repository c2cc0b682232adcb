/*
 * Asks a device for its type bytes over the main connection, connecting it first if it is not
 * open. One request goes out, then a fixed 500-byte reply is gathered over as many reads as it
 * takes, and the answer is copied out only when the whole reply is in and its check word is 1.
 */
#include "vorevi/probe_device.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vorevi/byte_order.h"
#include "vorevi/net_settings.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandType = 10;
constexpr std::uint32_t kTypeBodySize = 8;
constexpr std::size_t kTypeReplySize = 500;

}  // namespace

int ProbeDevice::AskType(std::uint8_t answer[4]) {
  if (!main_) return QZ_DVR_NET_E_PROBE_NO_CONNECTION;
  if (!main_->IsOpen() && !main_->Connect()) return QZ_DVR_NET_E_PROBE_CONNECT;

  std::uint8_t body[kTypeBodySize] = {};
  PutLe32(body + 0, 1);
  PutLe32(body + 4, 0);
  RequestPacket packet(kCommandType, 28 - kRequestHeaderSize, body);
  if (!main_->SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_SEND;

  std::uint8_t reply[kTypeReplySize] = {};
  std::size_t received = 0;
  // Counts empty reads over the whole reply, not in a row: five are each followed by a 20 ms
  // pause, the sixth gives up.
  int empty_reads = 0;
  const int wait_ms = NetSettings::Instance().OpenReplyWaitMs();
  while (received < kTypeReplySize) {
    const ReceiveResult r = main_->ReceiveMs(reply + received, kTypeReplySize - received, wait_ms);
    // A device that took the connection and never answers is told apart
    // from one whose answer was cut short.
    if (r.status == osadpt::RecvStatus::kTimeout && received == 0 && empty_reads == 0)
      return QZ_DVR_NET_E_NO_REPLY;
    if (!r.ok()) return QZ_DVR_NET_E_RECEIVE;
    if (r.length == 0) {
      if (++empty_reads > kMaxEmptyReads) return QZ_DVR_NET_E_RECEIVE;
      std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyPauseMs));
      continue;
    }
    received += r.length;
  }
  // On any failure up to here the caller's answer bytes stay untouched.
  if (GetLe32(reply + 20) != 1) return QZ_DVR_NET_E_RECEIVE;
  std::memcpy(answer, reply + 24, 4);
  return QZ_DVR_NET_OK;
}

}  // namespace vorevi
