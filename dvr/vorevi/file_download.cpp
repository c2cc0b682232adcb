/*
 * Fetches one named file from the device over a connection used for downloads and passes the bytes
 * to a callback as they arrive. Start has Request connect, send the command and read the reply,
 * then starts a worker that runs ReceiveLoop on the same connection. The loop ends on a stop
 * request, on silence or when the connection ends; it records the cause for EndCause and then
 * makes a last callback that marks the end. Start and Stop take lock_, while the loop runs without
 * it.
 */
#include "vorevi/file_download.h"

#include <array>
#include <chrono>
#include <cstring>
#include <new>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandDownload = 7;
// The body built in Request is six 4-byte words plus the name field, 24 + 128 = 152 bytes.
constexpr std::uint32_t kDownloadDeclaredBody = 172 - kRequestHeaderSize;
constexpr std::size_t kNameField = 128;
constexpr int kMaxReplyEmptyReads = 2;

}  // namespace

int FileDownload::Start(const char* name, int type, int word_a, int word_b, int word_c) {
  // Request copies the name into a fixed field without a length check of its own, so this test has
  // to come first.
  if (std::strlen(name) > kMaxName) return QZ_DVR_NET_E_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  // One download at a time: its thread reads the download connection.
  if (receiver_.running()) return QZ_DVR_NET_E_STREAM_OPEN;
  // Collects a worker that ended by itself before a new one is started.
  receiver_.Join();
  if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[kReceiveBufferSize]);
  if (!buffer_) return QZ_DVR_NET_E_NO_MEMORY;
  // Cleared before the request, so that a start that fails does not leave the cause of the
  // previous download behind.
  end_cause_ = QZ_DVR_NET_DOWNLOAD_NONE;
  if (const int rc = Request(name, type, word_a, word_b, word_c); rc != QZ_DVR_NET_OK) {
    conn_.Close();
    return rc;
  }
  if (!receiver_.Start("vv-download", device_.handle(), [this] { ReceiveLoop(); })) {
    conn_.Close();
    return QZ_DVR_NET_E_THREAD;
  }
  return QZ_DVR_NET_OK;
}

int FileDownload::Request(const char* name, int type, int word_a, int word_b, int word_c) {
  conn_.Close();
  conn_.ClearAbort();
  conn_.SetAddress(device_.address(), device_.port());
  if (!conn_.Connect()) return QZ_DVR_NET_E_CONNECT;
  // The array starts as zeros, which pads the name field after the copied characters; the copy
  // below leaves out the terminator.
  std::array<std::uint8_t, 24 + kNameField> body{};
  // The request words are big-endian, while the reply further down is read as little-endian.
  PutBe32(body.data() + 0, 1);
  PutBe32(body.data() + 4, 0);
  PutBe32(body.data() + 8, static_cast<std::uint32_t>(type));
  PutBe32(body.data() + 12, static_cast<std::uint32_t>(word_a));
  PutBe32(body.data() + 16, static_cast<std::uint32_t>(word_b));
  PutBe32(body.data() + 20, static_cast<std::uint32_t>(word_c));
  std::memcpy(body.data() + 24, name, std::strlen(name));
  RequestPacket packet(kCommandDownload, kDownloadDeclaredBody, body);
  if (!conn_.SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_CONNECT;

  // The reply only: the file follows at once on the same connection.
  std::uint8_t reply[RequestPacket::size()] = {};
  ReplyReader reader(reply, sizeof reply, kReplyHeadSize, sizeof reply);
  int empty_reads = 0;
  while (reader.state() == ReplyReader::State::kNeedMore) {
    const ReceiveResult r = conn_.Receive(reader.next(), reader.want(), kReplyWaitSeconds);
    if (!r.ok()) return QZ_DVR_NET_E_RECEIVE;
    // Two empty reads are tolerated in the whole reply and the third fails, which keeps the loop
    // from spinning. Data in between does not reset the count.
    if (r.length == 0 && ++empty_reads > kMaxReplyEmptyReads) return QZ_DVR_NET_E_RECEIVE;
    reader.Received(r.length);
  }
  if (reader.state() != ReplyReader::State::kComplete) return QZ_DVR_NET_E_RECEIVE;
  // The tag occupies bytes 8 to 11, so it is taken only if at least 12 bytes came, and is 0
  // otherwise. It accompanies each data block given to the callback.
  tag_ = reader.total() >= 12 ? static_cast<std::int32_t>(GetLe32(reply + 8)) : 0;
  const std::uint32_t error = GetLe32(reply + 4);
  // A nonzero error word from the device is returned unchanged, and Start then closes the
  // connection.
  return error != 0 ? static_cast<int>(error) : QZ_DVR_NET_OK;
}

void FileDownload::ReceiveLoop() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kWait = std::chrono::seconds(kReceiveWaitSeconds);
  std::uint8_t* const buffer = buffer_.get();
  int how = QZ_DVR_NET_DOWNLOAD_STOPPED;
  // The wait runs from the last bytes that came: a receive that returns
  // early with nothing (a wake-up without data) waits on for the rest.
  Clock::time_point deadline = Clock::now() + kWait;
  while (!receiver_.stop_requested()) {
    // Rounded up, so 0.4 ms left becomes 1 ms; rounding down would give 0 and report silence too
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      how = QZ_DVR_NET_DOWNLOAD_SILENT;
      break;
    }
    const ReceiveResult r = conn_.ReceiveMs(buffer, kReceiveBufferSize, static_cast<int>(left.count()));
    // Tested again because a stop may have interrupted the receive; without this, the end would be
    // recorded as closed instead of stopped.
    if (receiver_.stop_requested()) break;
    if (r.status == osadpt::RecvStatus::kTimeout) continue;
    if (r.status != osadpt::RecvStatus::kData) {
      // Closed by the device, or the connection failed under the download.
      how = QZ_DVR_NET_DOWNLOAD_CLOSED;
      break;
    }
    deadline = Clock::now() + kWait;
    // Fetched anew for each block, so a changed callback applies from the next block on. Without a
    // callback the bytes are still read and dropped.
    const auto cb = callback_.Get();
    if (cb.fn == nullptr) continue;
    // The block points into the receive buffer, which the next receive overwrites, so the callback
    // must copy what it wants to keep.
    const QZ_DVR_NET_FILE_DATA_S block{static_cast<int>(r.length), tag_,
                                       reinterpret_cast<const char*>(buffer)};
    CallOut([&] { cb.fn(cb.user, &block); });
  }
  // Stored before the final callback, so EndCause already gives the right answer when called from
  // there.
  end_cause_ = how;
  // The device sees the end at once; the owner closes the socket later.
  conn_.Shutdown();
  const auto cb = callback_.Get();
  if (cb.fn != nullptr) {
    const QZ_DVR_NET_FILE_DATA_S end{kEndLength, kEndTag, nullptr};
    CallOut([&] { cb.fn(cb.user, &end); });
  }
}

void FileDownload::EndCause(int* how, int* wait_seconds) const {
  *how = end_cause_.load();
  *wait_seconds = *how == QZ_DVR_NET_DOWNLOAD_SILENT ? kReceiveWaitSeconds : 0;
}

int FileDownload::Stop() {
  // A unique_lock, unlike a lock_guard, can be released and retaken by the helper it is passed to.
  // Stop reports success whether or not a download was running.
  std::unique_lock<std::mutex> guard(lock_);
  StopConnectionWorker(guard, conn_, receiver_);
  return QZ_DVR_NET_OK;
}

}  // namespace vorevi
