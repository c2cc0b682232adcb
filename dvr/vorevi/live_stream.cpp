/*
 * Opens a live stream on a device and feeds its bytes to the channel's callback from a dedicated
 * thread. Open connects, sends the request, checks the reply and starts ReceiveLoop, which runs
 * until Stop or until LiveLossRule declares the stream lost. FrameChunkWatch tells the rule
 * whether the arriving bytes complete pictures. The connection is shut down to wake the thread,
 * but closed only once that thread is joined.
 */
#include "vorevi/live_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <new>
#include <system_error>

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"
#include "vorevi/frame_chunk_watch.h"
#include "vorevi/request_packet.h"
#include "vorevi/secure_clear.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandLiveStream = 3;
constexpr std::uint32_t kLiveBodySize = 84;
constexpr std::size_t kCredentialField = 32;
constexpr std::uint32_t kErrorRefused = 5;

// Models whose live data the library hands to the callback.
constexpr std::uint32_t kDeliveringModels[] = {0x01000207, 0x01000210, 0x01000401, 0x01000402,
                                               0x01000403, 0x01000508, 0x01000509, 0x01000600};
// This model's streams may pause for long: silence alone is not a loss.
constexpr std::uint32_t kSilenceExemptModel = 0x01000509;

// Set while a thread runs ReceiveLoop. LiveChannels::Stop compares them with its own channel to
// recognise a call from that channel's callback; other threads keep null and -1.
thread_local QZ_DVR_NET_HANDLE tls_live_device = nullptr;
thread_local int tls_live_channel = -1;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes no terminator and leaves the rest of the field alone, so it relies on a zeroed body and
// on Open's length check.
void CopyCredential(std::uint8_t* field, const char* text) {
  std::memcpy(field, text, std::min(std::strlen(text), kCredentialField));
}

}  // namespace

QZ_DVR_NET_HANDLE CurrentLiveDevice() { return tls_live_device; }
int CurrentLiveChannel() { return tls_live_channel; }

LiveLossRule::LiveLossRule(std::uint32_t model_code) {
  delivers_ = std::find(std::begin(kDeliveringModels), std::end(kDeliveringModels), model_code) !=
              std::end(kDeliveringModels);
  watches_ = delivers_ && model_code != kSilenceExemptModel;
  // The silence limit counts from here until the first picture arrives.
  last_picture_ms_ = NowMs();
}

void LiveLossRule::OnData(std::int64_t now_ms) {
  last_picture_ms_ = now_ms;
  OnDataWithoutPicture(now_ms);
}

// Clears the round counts but leaves the picture time alone, so bytes without a finished picture
// cannot put off the silence limit.
void LiveLossRule::OnDataWithoutPicture(std::int64_t) {
  empty_rounds_ = 0;
  closed_rounds_ = 0;
}

// A closed round counts in both totals. A mere timeout does not reset the closed count; arriving
// data does.
void LiveLossRule::OnEmpty(std::int64_t, bool closed) {
  ++empty_rounds_;
  if (closed) ++closed_rounds_;
}

bool LiveLossRule::Lost(std::int64_t now_ms) const {
  // A connection the device closed is lost for every model.
  if (closed_rounds_ > kMaxEmptyRounds) return true;
  return watches_ &&
         (empty_rounds_ > kMaxEmptyRounds || now_ms - last_picture_ms_ > kMaxSilenceMs);
}

LiveStream::LiveStream(const std::string& address, std::uint16_t port, LiveStreamOwner owner,
                       const LiveCallbackCell& callback)
    : owner_(owner), callback_(callback) {
  conn_.SetAddress(address, port);
}

LiveStream::~LiveStream() { Stop(); }

int LiveStream::Open(std::uint32_t word_a, std::uint32_t word_b, const char* user,
                     const char* password, std::uint8_t reply_words[8]) {
  // The thread stays joinable after it has ended on a loss, so the object cannot be opened again
  // before Stop.
  if (thread_.joinable()) return QZ_DVR_NET_E_STREAM_OPEN;
  if (!conn_.Connect()) return QZ_DVR_NET_E_CONNECT;
  // At most 31 bytes pass, which leaves a zero at the end of each 32-byte field. The test follows
  // the connect, so an unreachable device gives E_CONNECT whatever the credentials.
  if (std::strlen(user) >= kCredentialField || std::strlen(password) >= kCredentialField) {
    conn_.Close();
    return QZ_DVR_NET_E_ARGUMENT;
  }
  {
    std::uint8_t body[kLiveBodySize] = {};
    PutBe32(body + 0, 1);
    PutBe32(body + 4, 16);
    // The channel travels as a bit mask: channel 0 gives 1, channel 3 gives 8, channel 16 gives
    // 65536.
    PutBe32(body + 8, 1u << owner_.channel);
    PutBe32(body + 12, word_a);
    PutBe32(body + 16, word_b);
    CopyCredential(body + 20, user);
    CopyCredential(body + 52, password);
    RequestPacket packet(kCommandLiveStream, kLiveBodySize, body);
    // Wipes the plain user name and password from the stack once the packet has been built from
    // them.
    SecureClear(body, sizeof body);
    if (!conn_.SendAll(packet.data(), packet.size())) {
      conn_.Close();
      return QZ_DVR_NET_E_CONNECT;
    }
  }
  if (const int rc = ReadReply(reply_words); rc != QZ_DVR_NET_OK) {
    conn_.Close();
    return rc;
  }

  buffer_.reset(new (std::nothrow) std::uint8_t[kReceiveBufferSize]);
  if (!buffer_) {
    conn_.Close();
    return QZ_DVR_NET_E_NO_MEMORY;
  }
  // The thread says it runs before the start returns.
  std::promise<void> ready;
  // Taken before the promise is moved into the thread's lambda, after which the local one has no
  // state left.
  std::future<void> started = ready.get_future();
  stop_.store(false);
  try {
    thread_ = std::thread([this, ready = std::move(ready)]() mutable {
      ready.set_value();
      ReceiveLoop();
    });
  } catch (const std::system_error&) {
    conn_.Close();
    return QZ_DVR_NET_E_NO_MEMORY;
  }
  // Waits for the thread to run, not for data; the first callback may still come before Open
  // returns.
  started.wait();
  return QZ_DVR_NET_OK;
}

int LiveStream::ReadReply(std::uint8_t reply_words[8]) {
  std::uint8_t reply[RequestPacket::size()] = {};
  // The reply must stay below the packet size; reading past it would take
  // stream bytes. It comes in as many pieces as the device sends.
  std::size_t length = 0;
  if (vorevi::ReadReply(conn_, reply, RequestPacket::size() - 1, kReplyHeadSize, kReceiveWaitSeconds, &length) !=
      QZ_DVR_NET_OK) {
    return QZ_DVR_NET_E_RECEIVE;
  }
  const std::uint32_t error = GetLe32(reply + 4);
  if (error == kErrorRefused) return QZ_DVR_NET_E_STREAM_REFUSED;
  // Other device errors reach the caller as their own number, for example 7 as 7.
  if (error != 0) return static_cast<int>(error);
  std::memcpy(reply_words, reply + 8, 8);  // zeros beyond a short reply
  return QZ_DVR_NET_OK;
}

void LiveStream::ReceiveLoop() {
  tls_live_device = owner_.device;
  tls_live_channel = owner_.channel;
  std::uint8_t* const buffer = buffer_.get();
  LiveLossRule rule(owner_.model_code);
  FrameChunkWatch pictures;
  while (!stop_.load(std::memory_order_acquire)) {
    const ReceiveResult r = conn_.Receive(buffer, kReceiveBufferSize, kReceiveWaitSeconds);
    // Stop wakes the receive by shutting the connection down; without this second test, that
    // wake-up would be handled as data or as a closed round.
    if (stop_.load(std::memory_order_acquire)) break;
    const std::int64_t now = NowMs();
    if (r.status == osadpt::RecvStatus::kData) {
      // Bytes that never make a whole picture keep no stream alive.
      if (!rule.watches() || pictures.Take(buffer, r.length) > 0)
        rule.OnData(now);
      else
        rule.OnDataWithoutPicture(now);
      // For other models the bytes are still read but dropped, and their callback hears only of a
      // loss.
      if (rule.delivers()) {
        // Fetched anew for each piece, so a callback set while the stream runs takes effect with
        // the next one.
        const LiveCallbackPair cb = callback_.Get();
        if (cb.fn != nullptr)
          cb.fn(owner_.device, owner_.channel, QZ_DVR_NET_DATA_KIND_LIVE,
                reinterpret_cast<const char*>(buffer), static_cast<int>(r.length), cb.user);
      }
    } else {
      const bool closed = r.status == osadpt::RecvStatus::kClosed ||
                          r.status == osadpt::RecvStatus::kError;
      // A closed connection stays readable: pause so the rounds take time.
      std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyPauseMs));
      rule.OnEmpty(now, closed);
    }
    // A stop requested meanwhile is not reported as a loss.
    if (rule.Lost(NowMs()) && !stop_.load(std::memory_order_acquire)) {
      ReportLoss(buffer);
      break;
    }
  }
  tls_live_device = nullptr;
  tls_live_channel = -1;
}

void LiveStream::ReportLoss(std::uint8_t* buffer) {
  // The socket stays with its owner, who closes it after joining this thread.
  conn_.Shutdown();
  // The loss notice uses the same callback as data, with QZ_DVR_NET_STREAM_LOST in place of the
  // length; the buffer holds no new bytes then.
  const LiveCallbackPair cb = callback_.Get();
  if (cb.fn != nullptr)
    cb.fn(owner_.device, owner_.channel, QZ_DVR_NET_DATA_KIND_LIVE,
          reinterpret_cast<const char*>(buffer), QZ_DVR_NET_STREAM_LOST, cb.user);
}

// The order matters: the flag first, so the woken loop sees it, then the shutdown to end a blocked
// receive, then the join, and the close once nobody uses the socket. It may be called repeatedly,
// as the destructor does, but not from the receive thread, which would be joining itself.
void LiveStream::Stop() {
  stop_.store(true, std::memory_order_release);
  conn_.Shutdown();
  if (thread_.joinable()) thread_.join();
  conn_.Close();
}

}  // namespace vorevi
