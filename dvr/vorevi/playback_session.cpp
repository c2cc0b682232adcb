#include "vorevi/playback_session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandPlayback = 29;
constexpr std::uint32_t kCommandControl = 30;
constexpr std::uint32_t kOpenDeclaredBody = 88 - kRequestHeaderSize;
constexpr std::uint32_t kControlDeclaredBody = 40 - kRequestHeaderSize;
constexpr std::size_t kOpenTailSize = 4;
constexpr int kMaxSpeedStep = 5;
constexpr auto kIdlePause = std::chrono::milliseconds(10);

// 1, 2, 3, 4, 5, 1, ...
int NextSpeedStep(int counter) {
  const int next = (counter + 1) % (kMaxSpeedStep + 1);
  return next == 0 ? 1 : next;
}

void PutWords(std::uint8_t* out, std::initializer_list<std::uint32_t> words) {
  for (std::uint32_t w : words) {
    PutBe32(out, w);
    out += 4;
  }
}

}  // namespace

PlaybackControlStep PlanPlaybackControl(int action, int fast, int slow) {
  switch (action) {
    case QZ_DVR_NET_PLAY_PAUSE: return {true, 4, 0, fast, slow};
    case QZ_DVR_NET_PLAY_RESUME: return {true, 4, 0, 0, slow};
    case QZ_DVR_NET_PLAY_FASTER: {
      const int next = NextSpeedStep(fast);
      return {true, 5, static_cast<std::uint32_t>(next), next, slow};
    }
    case QZ_DVR_NET_PLAY_ACTION_6: return {true, 6, 0, fast, slow};
    case QZ_DVR_NET_PLAY_NORMAL: return {true, 8, 0, 0, 0};
    case QZ_DVR_NET_PLAY_SLOWER: {
      const int next = NextSpeedStep(slow);
      return {true, 7, static_cast<std::uint32_t>(next), fast, next};
    }
    default: return {};
  }
}

PlaybackSession::PlaybackSession(QZ_DVR_NET_PLAYBACK_HANDLE handle, QZ_DVR_NET_HANDLE device,
                                 const std::string& address, std::uint16_t port)
    : handle_(handle), device_(device), address_(address), port_(port) {
  conn_.SetAddress(address, port);
}

int PlaybackSession::Open(int channel, const QZ_DVR_NET_TIME_S& start,
                          const QZ_DVR_NET_TIME_S& end, int word, std::uint32_t id) {
  if (opened()) return QZ_DVR_NET_OK;
  header_.Reset();
  channel_ = channel;
  word_ = word;
  id_ = id;
  if (const int rc = Request(start, end); rc != QZ_DVR_NET_OK) {
    conn_.Close();
    return rc;
  }
  if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[kReceiveBufferSize]);
  if (!buffer_) {
    conn_.Close();
    return QZ_DVR_NET_E_NO_MEMORY;
  }
  fast_ = slow_ = 0;
  paused_.store(false);
  opened_.store(true, std::memory_order_release);
  if (!thread_.Start("vv-playback", device_, [this] { PlayLoop(); })) {
    opened_.store(false);
    conn_.Close();
    return QZ_DVR_NET_E_THREAD;
  }
  return QZ_DVR_NET_OK;
}

int PlaybackSession::Request(const QZ_DVR_NET_TIME_S& start, const QZ_DVR_NET_TIME_S& end) {
  if (!conn_.Connect()) return QZ_DVR_NET_E_CONNECT;
  std::array<std::uint8_t, 68> body{};
  PutWords(body.data(),
           {1, 68, 2, 0, 0, 0, static_cast<std::uint32_t>(channel_), 0,
            static_cast<std::uint32_t>(start.year), static_cast<std::uint32_t>(start.month),
            static_cast<std::uint32_t>(start.day), static_cast<std::uint32_t>(start.hour),
            static_cast<std::uint32_t>(start.minute), static_cast<std::uint32_t>(start.second),
            static_cast<std::uint32_t>(end.hour), static_cast<std::uint32_t>(end.minute),
            static_cast<std::uint32_t>(end.second)});
  RequestPacket packet(kCommandPlayback, kOpenDeclaredBody, body, &id_);
  if (!conn_.SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_CONNECT;
  // Exactly the reply: the stream follows it at once.
  std::uint8_t reply[kReplyHeadSize + kOpenTailSize] = {};
  if (!ReceiveWithin(conn_, reply, kReplyHeadSize, kReplyWaitMs) || GetLe32(reply + 4) != 0 ||
      !ReceiveWithin(conn_, reply + kReplyHeadSize, kOpenTailSize, kReplyWaitMs))
    return QZ_DVR_NET_E_RECEIVE;
  return QZ_DVR_NET_OK;
}

void PlaybackSession::PlayLoop() {
  std::uint8_t* const buffer = buffer_.get();
  static constexpr std::uint8_t kKeepAlive[8] = {};
  while (!thread_.stop_requested()) {
    if (paused_.load(std::memory_order_acquire)) {
      conn_.SendAll(kKeepAlive, sizeof kKeepAlive);
      if (!thread_.Pause(std::chrono::milliseconds(kKeepAliveMs))) break;
    }
    // Nothing is read before a callback is set, so nothing is lost.
    const auto cb = callback_.Get();
    if (cb.fn == nullptr) {
      if (!thread_.Pause(kIdlePause)) break;
      continue;
    }
    const ReceiveResult r = conn_.Receive(buffer, kReceiveBufferSize, kReceiveWaitSeconds);
    if (thread_.stop_requested()) break;
    if (r.status == osadpt::RecvStatus::kData) {
      Deliver(buffer, r.length);
    } else if (r.status == osadpt::RecvStatus::kTimeout) {
      if (!thread_.Pause(kIdlePause)) break;
    } else {
      // The device ended the playback (or the connection broke): controls
      // are refused from before the caller hears of the end.
      opened_.store(false, std::memory_order_release);
      CallOut([&] { cb.fn(handle_, kKindEnd, nullptr, 0, cb.user); });
      break;
    }
  }
  opened_.store(false, std::memory_order_release);
  conn_.Shutdown();  // closed by Close, after the join
}

void PlaybackSession::Deliver(const std::uint8_t* bytes, std::size_t n) {
  const std::size_t used = header_.Take(bytes, n);
  const auto cb = callback_.Get();
  if (cb.fn == nullptr) return;
  if (header_.HeaderDue())
    CallOut([&] {
      cb.fn(handle_, kKindHeader, reinterpret_cast<const char*>(header_.header()),
            static_cast<int>(StreamHeaderSplit::kHeaderSize), cb.user);
    });
  if (used < n)
    CallOut([&] {
      cb.fn(handle_, kKindData, reinterpret_cast<const char*>(bytes + used),
            static_cast<int>(n - used), cb.user);
    });
}

void PlaybackSession::Close() {
  StopConnectionWorker(conn_, thread_);
  opened_.store(false, std::memory_order_release);
}

int PlaybackSession::Control(int action) {
  if (!opened()) return QZ_DVR_NET_E_ARGUMENT;
  std::lock_guard<std::mutex> guard(control_lock_);
  const PlaybackControlStep step = PlanPlaybackControl(action, fast_, slow_);
  if (!step.known) return QZ_DVR_NET_E_PLAYBACK_ACTION;
  std::array<std::uint8_t, 20> body{};
  PutWords(body.data(), {step.action_code, static_cast<std::uint32_t>(channel_), id_, step.speed,
                         20});
  std::uint32_t id = id_;
  RequestPacket packet(kCommandControl, kControlDeclaredBody, body, &id);
  DevConnection conn;
  conn.SetAddress(address_, port_);
  if (!conn.Connect() || !conn.SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_CONNECT;
  std::uint8_t head[kReplyHeadSize] = {};
  if (!ReceiveWithin(conn, head, sizeof head, kReplyWaitMs) || GetLe32(head + 4) != 0)
    return QZ_DVR_NET_E_RECEIVE;
  fast_ = step.fast_after;
  slow_ = step.slow_after;
  paused_.store(action == QZ_DVR_NET_PLAY_PAUSE, std::memory_order_release);
  return QZ_DVR_NET_OK;
}

}  // namespace vorevi
