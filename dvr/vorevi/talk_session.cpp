/*
 * Runs two-way audio over two separate connections. Opening the receiving side starts a thread
 * that passes each received block to the callback; the sending side has no thread and writes on
 * the caller's own. One lock covers opening and closing, another the sending connection, and where
 * both are needed the open and close lock is taken first. Closing marks the talk inactive before
 * anything else, then ends both sides.
 */
#include "vorevi/talk_session.h"

#include <array>
#include <new>
#include <thread>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandTalkReceive = 27;
constexpr std::uint32_t kCommandTalkSend = 28;
constexpr std::uint32_t kTalkDeclaredBody = 84 - kRequestHeaderSize;
constexpr std::uint32_t kSampleRate = 8000;

RequestPacket TalkRequest(std::uint32_t command, bool start) {
  std::array<std::uint8_t, 24> body{};
  PutLe32(body.data() + 0, 0);
  PutLe32(body.data() + 4, start ? 1 : 0);
  PutLe32(body.data() + 8, 20);
  PutLe32(body.data() + 12, kSampleRate);
  PutLe32(body.data() + 16, 1);
  PutLe32(body.data() + 20, 0);
  return RequestPacket(command, kTalkDeclaredBody, body);
}

}  // namespace

int TalkSession::Open(QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> guard(lock_);
  if (receiver_.running()) return QZ_DVR_NET_E_STREAM_OPEN;
  callback_.Set(callback, user);
  receive_conn_.Close();
  // An earlier close left the connection aborted, which would keep it from connecting again.
  receive_conn_.ClearAbort();
  receive_conn_.SetAddress(device_.address(), device_.port());
  receive_conn_.Connect();  // a failed connect shows as a failed send
  RequestPacket packet = TalkRequest(kCommandTalkReceive, true);
  if (!receive_conn_.SendAll(packet.data(), packet.size())) {
    receive_conn_.Close();
    return QZ_DVR_NET_E_SEND;
  }
  if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[kReceiveBufferSize]);
  if (!buffer_) {
    receive_conn_.Close();
    return QZ_DVR_NET_E_NO_MEMORY;
  }
  // Set before the thread starts, so a receiving side that ends at once is still reported.
  active_.store(true, std::memory_order_release);
  if (!receiver_.Start("vv-talk", device_.handle(), [this] { ReceiveLoop(); })) {
    receive_conn_.Close();
    return QZ_DVR_NET_E_THREAD;
  }
  return QZ_DVR_NET_OK;
}

void TalkSession::ReceiveLoop() {
  std::uint8_t* const buffer = buffer_.get();
  while (!receiver_.stop_requested()) {
    const ReceiveResult r = receive_conn_.Receive(buffer, kReceiveBufferSize, kReceiveWaitSeconds);
    // A wait of 2 seconds without data ends the loop just as a closed connection does.
    if (r.status != osadpt::RecvStatus::kData || receiver_.stop_requested()) break;
    const auto cb = callback_.Get();
    // Without a callback the audio is still read and dropped, so the connection does not fill up.
    if (cb.fn == nullptr) continue;
    // The block and its bytes are reused by the next receive, so the callback must copy what it
    // wants to keep.
    block_.length = static_cast<int>(r.length);
    block_.bytes = reinterpret_cast<const char*>(buffer);
    CallOut([&] { cb.fn(cb.user, &block_); });
  }
  // The device ended the receiving side or fell silent: unless the caller
  // closes the talk meanwhile, it hears of it a second later.
  if (receiver_.stop_requested() ||
      !receiver_.Pause(std::chrono::milliseconds(kEndNoticeDelayMs)))
    return;
  // Close clears this flag before it sends its notices and only later asks the thread to stop;
  // this check covers the time between.
  if (!active_.load(std::memory_order_acquire)) return;
  const auto cb = callback_.Get();
  if (cb.fn != nullptr) CallOut([&] { cb.fn(cb.user, nullptr); });
}

int TalkSession::OpenSending() {
  // Held until the device has answered, so a Send from another thread waits and its audio cannot
  // go out ahead of the request.
  std::lock_guard<std::mutex> guard(send_lock_);
  send_conn_.ClearAbort();
  send_conn_.SetAddress(device_.address(), device_.port());
  if (!send_conn_.Connect()) return QZ_DVR_NET_E_CONNECT;
  sending_opened_ = true;
  RequestPacket packet = TalkRequest(kCommandTalkSend, true);
  if (!send_conn_.SendAll(packet.data(), packet.size())) {
    send_conn_.Close();
    return QZ_DVR_NET_E_SEND;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::uint8_t head[kReplyHeadSize] = {};
  if (!ReceiveWithin(send_conn_, head, sizeof head, kReplyWaitMs) || GetLe32(head + 4) != 0) {
    send_conn_.Close();
    return QZ_DVR_NET_E_RECEIVE;
  }
  active_.store(true, std::memory_order_release);
  return QZ_DVR_NET_OK;
}

int TalkSession::Send(const char* bytes, int length) {
  std::lock_guard<std::mutex> guard(send_lock_);
  if (!sending_opened_) return QZ_DVR_NET_E_PROBE_CONNECT;
  if (!send_conn_.SendAll(reinterpret_cast<const std::uint8_t*>(bytes),
                          static_cast<std::size_t>(length)))
    return QZ_DVR_NET_E_SEND;
  return QZ_DVR_NET_OK;
}

int TalkSession::SendNotice(std::uint32_t command) {
  // A connection of its own keeps the notice out of the audio streams, which may be in use by the
  // receive thread or a Send.
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  conn.Connect();  // a failed connect shows as a failed send
  RequestPacket packet = TalkRequest(command, false);
  const bool sent = conn.SendAll(packet.data(), packet.size());
  conn.Close();
  return sent ? QZ_DVR_NET_OK : QZ_DVR_NET_E_SEND;
}

int TalkSession::Close(bool tell_device) {
  std::unique_lock<std::mutex> guard(lock_);
  // First, so the receiving side that ends now is not reported.
  active_.store(false, std::memory_order_release);
  int rc = QZ_DVR_NET_OK;
  if (tell_device) {
    rc = SendNotice(kCommandTalkSend);
    // The second notice goes out only after the first succeeded, so the result is that of the
    // first failure.
    if (rc == QZ_DVR_NET_OK) rc = SendNotice(kCommandTalkReceive);
  }
  // Both sides end even when a notice could not be sent.
  EndSides(guard);
  return rc;
}

void TalkSession::Stop() {
  std::unique_lock<std::mutex> guard(lock_);
  active_.store(false, std::memory_order_release);
  EndSides(guard);
}

void TalkSession::EndSides(std::unique_lock<std::mutex>& guard) {
  // Comes before taking the send lock: a blocked Send holds that lock, and waiting for it first
  // would last as long as the send does.
  send_conn_.Abort();  // wakes a send in progress
  // Gives up the open and close lock while joining, so a callback that calls Close meanwhile can
  // get it and return.
  StopConnectionWorker(guard, receive_conn_, receiver_);
  std::lock_guard<std::mutex> send_guard(send_lock_);
  send_conn_.Close();
}

}  // namespace vorevi
