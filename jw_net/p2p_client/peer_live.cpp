#include "p2p_client/peer_live.h"

#include <chrono>
#include <new>
#include <system_error>

#include "command_header.h"
#include "p2p_api.h"
#include "p2p_client/control_lock.h"
#include "p2p_client/ioctrl_types.h"
#include "login.h"
#include "p2p_client/peer_session.h"

namespace jwnet::p2p_client {
namespace {

constexpr auto kPause = std::chrono::milliseconds(5);

// The 8-byte payload of the start requests: camera channel, stream kind, 3 zero bytes.
std::array<unsigned char, 8> StartPayload(int camera_channel, int kind) {
  std::array<unsigned char, 8> p{};
  WriteLe32(p.data(), static_cast<uint32_t>(camera_channel));
  p[4] = static_cast<unsigned char>(kind);
  return p;
}

bool Send(int channel, uint32_t type, const unsigned char* data, int length) {
  return avSendIOCtrl(channel, type, reinterpret_cast<const char*>(data), length) >= 0;
}

}  // namespace

PeerLiveEntry::~PeerLiveEntry() {
  if (go_ != nullptr) go_->store(false);
  JoinThreads();
}

bool PeerLiveEntry::IsOwnThread() const {
  const auto me = std::this_thread::get_id();
  return video_id_.load() == me || audio_id_.load() == me;
}

void PeerLiveEntry::JoinThreads() {
  for (auto* t : {&video_, &audio_}) {
    if (!t->joinable() || t->get_id() == std::this_thread::get_id()) continue;
    t->join();
  }
  if (!video_.joinable()) video_id_ = std::thread::id();
  if (!audio_.joinable()) audio_id_ = std::thread::id();
}

int PeerLiveEntry::Start(PeerSession& session, int camera_channel, int kind, const LiveCallbacks& callbacks) {
  {
    std::lock_guard lock(callbacks_mutex_);
    callbacks_ = callbacks;
  }
  // On a thread of the session (inside a callback) nothing may wait for
  // this entry's threads: a running entry only takes the new callbacks,
  // and a stopped one starts only once its old threads are gone.
  const bool table_thread = session.IsOwnThread();
  const auto lock = LockForControl(control_, table_thread);
  if (!lock.owns_lock()) return JW_NET_ERR_FAILED;
  this->kind = kind;
  if (running_.load()) return 0;
  if (table_thread && (video_.joinable() || audio_.joinable())) return JW_NET_ERR_FAILED;
  JoinThreads();

  if (channel_index_ < 0) {
    channel_index_ = session.OpenChannel(static_cast<uint32_t>(camera_channel) + 1, session.WaitSeconds());
    if (channel_index_ < 0) {
      channel_index_ = -1;
      return JW_NET_ERR_FAILED;
    }
  }
  avClientCleanBuf(channel_index_);
  avClientCleanVideoBuf(channel_index_);
  const unsigned char first[2] = {};
  const auto payload = StartPayload(camera_channel, kind);
  if (!Send(channel_index_, kIoctrlLiveFirst, first, sizeof first) ||
      !Send(channel_index_, kIoctrlStartVideo, payload.data(), payload.size()) ||
      !Send(channel_index_, kIoctrlStartAudio, payload.data(), payload.size())) {
    avClientStop(channel_index_);
    channel_index_ = -1;
    return JW_NET_ERR_FAILED;
  }

  auto go = std::make_shared<std::atomic<bool>>(true);
  const int ch = channel_index_;
  try {
    video_ = std::thread([this, go, ch] { VideoLoop(ch, *go); });
    audio_ = std::thread([this, go, ch] { AudioLoop(ch, *go); });
  } catch (const std::system_error&) {
    go->store(false);
    JoinThreads();
    return JW_NET_ERR_FAILED;
  }
  go_ = go;
  channel = camera_channel;
  running_ = true;
  return 0;
}

void PeerLiveEntry::StopLocked(PeerSession& session) {
  if (!running_.load()) return;
  running_ = false;
  if (go_ != nullptr) go_->store(false);
  const unsigned char zeros[8] = {};
  Send(channel_index_, kIoctrlStopVideo, zeros, sizeof zeros);
  Send(channel_index_, kIoctrlStopAudio, zeros, sizeof zeros);
  avClientCleanBuf(channel_index_);
  avClientCleanVideoBuf(channel_index_);
  // Threads of the session leave the joining to the next start or the close.
  if (session.IsOwnThread()) return;
  JoinThreads();
  // The message thread is not the entry's own: a message callback it is
  // already running ends before the stop returns, and later ones find the
  // entry stopped.
  std::lock_guard callbacks_lock(callbacks_mutex_);
}

void PeerLiveEntry::Stop(PeerSession& session) {
  // From a callback: unless another thread is already stopping it.
  const auto lock = LockForControl(control_, session.IsOwnThread());
  if (lock.owns_lock()) StopLocked(session);
}

void PeerLiveEntry::Close(PeerSession& session) {
  std::lock_guard lock(control_);
  StopLocked(session);
  JoinThreads();
  if (channel_index_ >= 0) avClientStop(channel_index_);
  channel_index_ = -1;
  std::lock_guard callbacks_lock(callbacks_mutex_);
  callbacks_ = LiveCallbacks{};
}

void PeerLiveEntry::DeliverMessage(int type, const char* text, int length, uint32_t timestamp) {
  // Looked at under the callbacks' lock: a stop takes that lock after
  // clearing the flag, so no message is handed over once it returned.
  std::lock_guard lock(callbacks_mutex_);
  if (running_.load() && callbacks_.message != nullptr)
    callbacks_.message(this, type, text, length, timestamp, 0, callbacks_.user);
}

namespace {

// Counts a receive loop while it runs.
class ActiveLoop {
 public:
  explicit ActiveLoop(std::atomic<int>& n) : n_(n) { ++n_; }
  ~ActiveLoop() { --n_; }
  ActiveLoop(const ActiveLoop&) = delete;
  ActiveLoop& operator=(const ActiveLoop&) = delete;

 private:
  std::atomic<int>& n_;
};

}  // namespace

void PeerLiveEntry::VideoLoop(int ch, const std::atomic<bool>& go) {
  video_id_ = std::this_thread::get_id();
  const ActiveLoop active(active_);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kVideoBuffer]);
  if (!buffer) return;
  while (go.load()) {
    int actual = 0, expected = 0, info_size = 0;
    unsigned int number = 0;
    unsigned char info[32] = {};
    const int r = avRecvFrameData2(ch, buffer.get(), static_cast<int>(kVideoBuffer), &actual, &expected,
                                   reinterpret_cast<char*>(info), sizeof info, &info_size, &number);
    if (r == AV_ERR_NO_FRAME) {
      std::this_thread::sleep_for(kPause);
      continue;
    }
    if (r == AV_ERR_INCOMPLETE_FRAME || r == AV_ERR_LOST_FRAME) continue;
    if (r == AV_ERR_CHANNEL_CLOSED || r == AV_ERR_SESSION_LOST || r == IOTC_ERR_SESSION_CLOSED) break;
    if (r < 0) {
      // Any other code: skipped, after a short pause rather than at once.
      std::this_thread::sleep_for(kPause);
      continue;
    }
    // The frame information's words at 20 and 28 travel as the second and
    // third words of the record beside the frame.
    JW_NET_MEDIA_INFO_S record{};
    record.width = ReadLe32(info + 20);
    record.height = ReadLe32(info + 28);
    std::lock_guard lock(callbacks_mutex_);
    if (callbacks_.data != nullptr && go.load())
      callbacks_.data(this, JW_NET_FRAME_VIDEO, buffer.get(), r, ReadLe32(info + 16), ReadLe32(info + 20), &record,
                      callbacks_.user);
  }
}

void PeerLiveEntry::AudioLoop(int ch, const std::atomic<bool>& go) {
  audio_id_ = std::this_thread::get_id();
  const ActiveLoop active(active_);
  char buffer[kAudioBuffer];
  while (go.load()) {
    unsigned int number = 0;
    unsigned char info[32] = {};
    const int r = avRecvAudioData(ch, buffer, sizeof buffer, reinterpret_cast<char*>(info), sizeof info, &number);
    if (r == AV_ERR_NO_FRAME || r == AV_ERR_LOST_FRAME) {
      std::this_thread::sleep_for(kPause);
      continue;
    }
    if (r < 0) break;
    if (r == 0) continue;
    const JW_NET_MEDIA_INFO_S nothing{};
    std::lock_guard lock(callbacks_mutex_);
    if (callbacks_.data != nullptr && go.load())
      callbacks_.data(this, JW_NET_FRAME_AUDIO, buffer, r, ReadLe32(info + 16), ReadLe32(info + 20), &nothing,
                      callbacks_.user);
  }
}

int StartPeerStream(Login& login, int channel, int kind, JW_NET_STREAMDATA_CALLBACK data,
                    JW_NET_STREAMMSG_CALLBACK message, void* user, JW_NET_SESSION* out) {
  if (login.peer == nullptr || channel > 15) return JW_NET_ERR_CONNECT;
  if (login.peer->StartLive(channel, kind, LiveCallbacks{data, message, user}) != 0) return JW_NET_ERR_CONNECT;
  login.peer->StartMessages();
  *out = static_cast<LiveSession*>(login.peer->entry(channel));
  return 0;
}

int StopPeerStream(LiveSession& entry) {
  if (entry.login == nullptr || entry.login->peer == nullptr) return JW_NET_ERR_HANDLE;
  entry.login->peer->StopLive(entry.channel);
  return 0;
}

}  // namespace jwnet::p2p_client
