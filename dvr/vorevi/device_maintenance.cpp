/*
 * Builds one request packet per operation and runs it on a connection local to the call, so
 * concurrent operations share no socket. The address is taken from the device at the time of the
 * call. Replies to the configuration requests overwrite the packet's own buffer, which is why
 * error words and lengths are read back from packet.data(). The one state kept between calls is
 * the last configuration block read, swapped in under config_lock_.
 */
#include "vorevi/device_maintenance.h"

#include <array>
#include <new>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandPtz = 24;
constexpr std::uint32_t kCommandReadConfig = 14;
constexpr std::uint32_t kCommandWriteConfig = 15;
constexpr std::uint32_t kCommandShutdown = 18;
constexpr std::size_t kConfigLengthOffset = 28;
constexpr std::size_t kShutdownAnswer = 4;
constexpr int kShutdownWaitMs = 5000;

}  // namespace

// Reads two ints from the record, which must hold at least that many. Success means the bytes were
// sent, not that the device acted on them.
int DeviceMaintenance::PtzAction(const int* record, int channel) {
  std::array<std::uint8_t, 32> body{};
  PutLe32(body.data() + 0, static_cast<std::uint32_t>(channel));
  PutLe32(body.data() + 4, static_cast<std::uint32_t>(record[0]));
  PutLe32(body.data() + 8, static_cast<std::uint32_t>(record[1]));
  // The constructor takes the length after the header: 52 less the 20 header bytes is the 32 bytes
  // of body.
  RequestPacket packet(kCommandPtz, 52 - kRequestHeaderSize, body);
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  if (!conn.Connect()) return QZ_DVR_NET_E_CONNECT;
  const bool sent = conn.SendAll(packet.data(), packet.size());
  conn.Close();
  return sent ? QZ_DVR_NET_OK : QZ_DVR_NET_E_SEND;
}

int DeviceMaintenance::WriteConfig(const QZ_DVR_NET_CONFIG_BLOCK_S& block) {
  std::array<std::uint8_t, 24> body{};
  PutLe32(body.data() + 20, static_cast<std::uint32_t>(block.length));
  RequestPacket packet(kCommandWriteConfig, 44 - kRequestHeaderSize, body);
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  std::size_t length = 0;
  int rc = ExchangeRequest(conn, packet, &length, true, kReplyWaitSeconds);
  // The device's own error word becomes the return value unchanged, so a result may be a device
  // code. The block goes out only if this word is 0.
  if (rc == QZ_DVR_NET_OK) rc = static_cast<int>(GetLe32(packet.data() + 4));
  if (rc == QZ_DVR_NET_OK) {
    std::uint8_t reply[RequestPacket::size()];
    rc = ExchangeBytes(conn, reinterpret_cast<const std::uint8_t*>(block.bytes),
                       static_cast<std::size_t>(block.length), reply, sizeof reply, &length,
                       kWriteReplyWaitSeconds);
    if (rc == QZ_DVR_NET_OK) rc = static_cast<int>(GetLe32(reply + 4));
  }
  conn.Close();
  return rc;
}

int DeviceMaintenance::ReadConfig(QZ_DVR_NET_CONFIG_BLOCK_S* block) {
  RequestPacket packet(kCommandReadConfig, 0, {});
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  std::size_t length = 0;
  const int rc = ExchangeRequest(conn, packet, &length, true, kReplyWaitSeconds);
  if (rc != QZ_DVR_NET_OK) return rc;
  const std::uint32_t error = GetLe32(packet.data() + 4);
  if (error != 0) return static_cast<int>(error);
  // The block's length must be in the reply and within reason.
  if (length < kConfigLengthOffset + 4) return QZ_DVR_NET_E_RECEIVE;
  // Read as signed, so an announced 0xFFFFFFFF turns into -1 and fails the next test instead of
  // asking for 4 GB.
  const auto announced = static_cast<std::int32_t>(GetLe32(packet.data() + kConfigLengthOffset));
  if (announced < 0 || announced > kMaxConfigBlock) return QZ_DVR_NET_E_RECEIVE;

  // Read into a new buffer: the caller's earlier block stays valid until
  // this one is complete.
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(announced));
  } catch (const std::bad_alloc&) {
    return QZ_DVR_NET_E_NO_MEMORY;
  }
  std::size_t got = 0;
  // TCP may deliver the block in pieces, so each receive asks for just what is still lacking. An
  // announced length of 0 skips the loop and yields an empty block.
  while (got < bytes.size()) {
    const ReceiveResult r = conn.Receive(bytes.data() + got, bytes.size() - got, kReplyWaitSeconds);
    // A close, a failure or a stall part-way: the block is incomplete.
    if (r.status != osadpt::RecvStatus::kData) return QZ_DVR_NET_E_RECEIVE;
    got += r.length;
  }
  std::lock_guard<std::mutex> guard(config_lock_);
  // The previous block moves into the local vector and is freed on return, so pointers handed out
  // by an earlier read end here.
  config_block_.swap(bytes);
  block->length = announced;
  block->bytes = reinterpret_cast<char*>(config_block_.data());
  return QZ_DVR_NET_OK;
}

int DeviceMaintenance::Shutdown(int mode) {
  std::array<std::uint8_t, 8> body{};
  PutBe32(body.data(), static_cast<std::uint32_t>(mode));
  RequestPacket packet(kCommandShutdown, 28 - kRequestHeaderSize, body);
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  // A failed connect, a failed send and a missing answer share one error code. The answer's bytes
  // are not examined; their arrival is what counts.
  if (!conn.Connect() || !conn.SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_CONNECT;
  std::uint8_t answer[kShutdownAnswer] = {};
  const bool answered = ReceiveWithin(conn, answer, sizeof answer, kShutdownWaitMs);
  conn.Close();
  return answered ? QZ_DVR_NET_OK : QZ_DVR_NET_E_CONNECT;
}

}  // namespace vorevi
