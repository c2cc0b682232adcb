// JW_NET_StartStream and JW_NET_StopStream: the live sessions of direct
// logins. A session object carries the handle's common fields, the caller's
// callbacks and the stream of the live client (RTSP, tunnel or HTTP live).
#include <memory>
#include <new>
#include <optional>

#include "jw_net.h"
#include "jw_net/live_client/live_events.h"
#include "jw_net/live_client/stream_session.h"
#include "live_client/live_session.h"
#include "login.h"
#include "p2p_client/peer_live.h"

namespace jwnet {
namespace {

constexpr int kMaxChannel = 255;
constexpr int kMaxKind = 10;

JW_NET_MEDIA_INFO_S PublicInfo(const live::LiveMediaInfo& in) {
  return JW_NET_MEDIA_INFO_S{in.video_codec, in.width,       in.height,        in.audio_codec,
                             in.sample_rate, in.sample_size, in.audio_channels};
}

struct DirectLiveSession;

// Turns what the stream reports into the caller's callbacks.
class SessionEvents final : public live::LiveEvents {
 public:
  explicit SessionEvents(DirectLiveSession* owner) : owner_(owner) {}
  void OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
              const live::LiveMediaInfo& info) override;
  void OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) override;
  void OnLost() override;
  void OnNotify(int state, bool for_session, const live::LiveMediaInfo* info) override;

 private:
  DirectLiveSession* owner_;
};

struct DirectLiveSession : LiveSession {
  DirectLiveSession() : events(this) {}
  JW_NET_SESSION handle() { return static_cast<LiveSession*>(this); }

  JW_NET_STREAMDATA_CALLBACK data = nullptr;
  JW_NET_STREAMMSG_CALLBACK message = nullptr;
  void* user = nullptr;
  JW_NET_NOTIFY_CALLBACK notify = nullptr;
  void* notify_user = nullptr;
  SessionEvents events;
  std::unique_ptr<live::StreamSession> stream;
};

void SessionEvents::OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
                           const live::LiveMediaInfo& info) {
  if (owner_->data == nullptr || size > INT32_MAX) return;
  const JW_NET_MEDIA_INFO_S description = PublicInfo(info);
  owner_->data(owner_->handle(), type, reinterpret_cast<const char*>(data), static_cast<int>(size), timestamp, 0,
               &description, owner_->user);
}

void SessionEvents::OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) {
  if (owner_->message == nullptr || size > INT32_MAX) return;
  owner_->message(owner_->handle(), type, reinterpret_cast<const char*>(data), static_cast<int>(size), timestamp, 0,
                  owner_->user);
}

void SessionEvents::OnLost() {
  if (owner_->data != nullptr) owner_->data(owner_->handle(), JW_NET_FRAME_LOST, nullptr, 3, 0, 0, nullptr, owner_->user);
}

void SessionEvents::OnNotify(int state, bool for_session, const live::LiveMediaInfo* info) {
  if (owner_->notify == nullptr) return;
  if (info != nullptr) {
    const JW_NET_MEDIA_INFO_S description = PublicInfo(*info);
    owner_->notify(for_session ? owner_->handle() : nullptr, state, owner_->notify_user, &description);
  } else {
    owner_->notify(for_session ? owner_->handle() : nullptr, state, owner_->notify_user, nullptr);
  }
}

live::LiveLogin LiveLoginOf(const Login& login) {
  live::LiveLogin out;
  out.address = login.endpoint.address;
  out.port = login.endpoint.port;
  out.user = login.endpoint.user;
  out.password = login.endpoint.password;
  out.stream_protocol = login.protocol;
  out.transport = login.transport_preference.load();
  out.packing = login.packing.load();
  out.receive_timeout_ms = login.receive_timeout_ms.load();
  out.connect_timeout_ms = ConnectTimeout(login.endpoint.connect_timeout_ms.load());
  return out;
}

}  // namespace
}  // namespace jwnet

JW_NET_API int JW_NET_StartStream(JW_NET_SESSION* out, JW_NET_LOGIN login_handle, int channel, int flags, int kind,
                                  JW_NET_MEDIA_INFO_S* info, JW_NET_STREAMDATA_CALLBACK data,
                                  JW_NET_STREAMMSG_CALLBACK message, void* user) {
  using namespace jwnet;
  if (out == nullptr) return JW_NET_ERR_HANDLE;
  *out = nullptr;
  // A start may take the connect time-out of each of its connections: a
  // logout meanwhile does not wait for it, and the login stays until the
  // start has returned.
  const std::shared_ptr<Login> held = LoginHold(login_handle);
  Login* login = held.get();
  if (login == nullptr || channel < 0 || channel > kMaxChannel || kind < 0 || kind > kMaxKind ||
      (flags & 0xFF) == 0) {
    return JW_NET_ERR_HANDLE;
  }
  if (login->peer_to_peer()) return p2p_client::StartPeerStream(*login, channel, kind, data, message, user, out);

  std::unique_ptr<DirectLiveSession> session(new (std::nothrow) DirectLiveSession);
  if (!session) return JW_NET_ERR_NO_MEMORY;
  session->login = login;
  session->channel = channel;
  session->kind = kind;
  session->data = data;
  session->message = message;
  session->user = user;
  session->notify = login->notify;
  session->notify_user = login->notify_user;
  const live::LiveLogin before = LiveLoginOf(*login);
  session->stream.reset(new (std::nothrow) live::StreamSession(before, channel, kind, &session->events));
  if (!session->stream) return JW_NET_ERR_NO_MEMORY;

  const auto ask_stream_number = [login_handle]() -> std::optional<uint32_t> {
    unsigned char answer[4] = {};
    unsigned int size = sizeof answer;
    if (JW_NET_GetServerConfig(login_handle, JW_NET_GET_STREAM_NUMBER, answer, &size) != 0 || size != 4) {
      return std::nullopt;
    }
    return static_cast<uint32_t>(answer[0]) | (static_cast<uint32_t>(answer[1]) << 8) |
           (static_cast<uint32_t>(answer[2]) << 16) | (static_cast<uint32_t>(answer[3]) << 24);
  };
  const int status = session->stream->Start(flags & 0xFF, ask_stream_number);

  // What the start changed in its copy of the login goes back to the login.
  const live::LiveLogin& after = session->stream->login();
  if (after.receive_timeout_ms != before.receive_timeout_ms) login->receive_timeout_ms = after.receive_timeout_ms;
  if (after.transport != before.transport) login->transport_preference = after.transport;
  if (after.packing != before.packing) login->packing = after.packing;

  if (status != 0) return status;
  if (info != nullptr) *info = PublicInfo(session->stream->info());
  RegisterLiveSession(session.get());
  *out = session.release()->handle();
  return 0;
}

JW_NET_API int JW_NET_StopStream(JW_NET_SESSION handle) {
  using namespace jwnet;
  LiveSession* base = LiveSessionFromHandle(handle);
  if (base != nullptr && base->marker == kPeerEntryMarker) return p2p_client::StopPeerStream(*base);
  if (base == nullptr || base->marker != kDirectSessionMarker) return JW_NET_ERR_HANDLE;
  if (!UnregisterLiveSession(base)) return JW_NET_ERR_HANDLE;
  std::unique_ptr<DirectLiveSession> session(static_cast<DirectLiveSession*>(base));
  session->stream->Close();
  return 0;
}
