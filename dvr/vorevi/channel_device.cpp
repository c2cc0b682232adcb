/*
 * Hands the live-stream calls to the channel table and carries out the key-frame request itself:
 * connect, send, read the reply head, close. That connection object is kept between requests but
 * is open just for the length of one. SetDedicatedAddress has to come before the first request,
 * because a connection whose port is still 0 refuses to connect.
 */
#include "vorevi/channel_device.h"

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandKeyFrame = 33;
constexpr int kKeyFrameWaitSeconds = 5;
constexpr int kMaxHeadReads = 3;

}  // namespace

int ChannelDevice::StartRealAV(int channel, std::uint32_t word_a, std::uint32_t word_b,
                               const char* user, const char* password) {
  return channels_.Start(channel, word_a, word_b, user, password);
}

int ChannelDevice::StopRealAV(int channel) { return channels_.Stop(channel); }

int ChannelDevice::SetRealDataCallBack(int channel, void* user,
                                       QZ_DVR_NET_REALDATA_CALLBACK callback) {
  return channels_.SetCallback(channel, {callback, user});
}

int ChannelDevice::OpenStreamSound(int channel) { return channels_.StreamSound(channel, true); }
int ChannelDevice::CloseStreamSound(int channel) { return channels_.StreamSound(channel, false); }

int ChannelDevice::RequestIFrame(const int* record) {
  std::uint8_t body[8];
  PutLe32(body + 0, static_cast<std::uint32_t>(record[0]));
  PutLe32(body + 4, static_cast<std::uint32_t>(record[1]));
  // Held over the whole exchange, so a second request waits for the first to close the connection
  // and the address cannot change half-way.
  std::lock_guard<std::mutex> guard(key_frame_lock_);
  if (!key_frame_conn_.Connect()) return QZ_DVR_NET_E_CONNECT;
  int rc = QZ_DVR_NET_OK;
  RequestPacket packet(kCommandKeyFrame, 84 - kRequestHeaderSize, body);
  if (!key_frame_conn_.SendAll(packet.data(), packet.size())) {
    rc = QZ_DVR_NET_E_SEND;
  } else {
    std::uint8_t head[kReplyHeadSize] = {};
    // A head that does not come and a head with a nonzero error word give the same result, so
    // callers cannot tell silence from refusal.
    if (!ReceiveExactly(key_frame_conn_, head, sizeof head, kKeyFrameWaitSeconds, kMaxHeadReads) ||
        GetLe32(head + 4) != 0)
      rc = QZ_DVR_NET_E_RECEIVE;
  }
  key_frame_conn_.Close();
  return rc;
}

void ChannelDevice::StopAll() { channels_.StopAll(); }

void ChannelDevice::SetDedicatedAddress(const std::string& address, std::uint16_t port) {
  std::lock_guard<std::mutex> guard(key_frame_lock_);
  key_frame_conn_.SetAddress(address, port);
}

}  // namespace vorevi
