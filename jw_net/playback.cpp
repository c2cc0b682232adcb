/*
 * Implements the playback calls for both kinds of login. Peer-to-peer logins and handles are
 * passed on to p2p_client, while a direct login gets a heap-allocated Playback whose address is
 * the handle. Such a handle is valid while it is in the Playbacks registry: it enters after a
 * successful start and leaves before the transfer is stopped and the object deleted.
 */
#include "playback.h"

#include <memory>
#include <new>

#include "handle_registry.h"
#include "login.h"
#include "p2p_client/peer_recordings.h"
#include "request_records.h"

namespace jwnet {
namespace {

HandleRegistry& Playbacks() {
  // Never destroyed: playback threads may still look handles up while the
  // process exits.
  static HandleRegistry& registry = *new HandleRegistry;
  return registry;
}

Playback* PlaybackFromHandle(JW_NET_PLAYBACK handle) {
  // The registry is asked before the pointer is used, so an already released handle is never
  // dereferenced.
  return Playbacks().Contains(handle) ? static_cast<Playback*>(handle) : nullptr;
}

}  // namespace

// Both lambdas capture `this`, as it is the handle the callback receives; the object must
// therefore outlive the worker.
int Playback::Start(DirectTransport& transport, const JW_NET_TIME_SPAN_S& span) {
  const auto payload = TimeSpanBytes(span);
  return transfer.Start(
      transport, JW_NET_CMD_PLAYBACK, payload.data(), payload.size(),
      [this](JW_NET_PLAYBACKDATA_CALLBACK fn, void* user, const char* data, int length) {
        fn(this, 0, data, length, user);
      },
      [this](JW_NET_PLAYBACKDATA_CALLBACK fn, void* user) {
        // The end call carries length -1 with a non-null pointer, so a callback that looks at the
        // data pointer first still gets a valid one.
        static const char kNoData[1] = {0};
        fn(this, 0, kNoData, -1, user);
      });
}

}  // namespace jwnet

JW_NET_API int JW_NET_PlayBackByTime(JW_NET_PLAYBACK* out, JW_NET_LOGIN handle, JW_NET_TIME_SPAN_S span) {
  using namespace jwnet;
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (out == nullptr) return JW_NET_ERR_ARGUMENT;
  *out = nullptr;
  if (login->peer != nullptr) return p2p_client::StartPlayback(*login->peer, span, out);
  if (login->direct == nullptr) return JW_NET_ERR_FAILED;
  std::unique_ptr<Playback> playback(new (std::nothrow) Playback);
  if (!playback) return JW_NET_ERR_REPLY_MEMORY;
  // Until release() below, the unique_ptr frees the playback on a failed start, and the caller's
  // handle stays null.
  const int st = playback->Start(*login->direct, span);
  if (st != 0) return st;
  Playbacks().Add(playback.get());
  *out = playback.release();
  return 0;
}

JW_NET_API int JW_NET_SetPlayBackDataCallBack(JW_NET_PLAYBACK handle, void* user,
                                              JW_NET_PLAYBACKDATA_CALLBACK callback) {
  if (auto* slot = jwnet::p2p_client::PlaybackSlotFromHandle(handle)) {
    slot->transfer.SetCallback(callback, user);
    return 0;
  }
  jwnet::Playback* playback = jwnet::PlaybackFromHandle(handle);
  if (playback == nullptr) return JW_NET_ERR_HANDLE;
  playback->transfer.SetCallback(callback, user);
  return 0;
}

JW_NET_API int JW_NET_StopPlayBack(JW_NET_PLAYBACK handle) {
  if (auto* slot = jwnet::p2p_client::PlaybackSlotFromHandle(handle)) {
    jwnet::p2p_client::StopPlayback(*slot);
    return 0;
  }
  jwnet::Playback* playback = jwnet::PlaybackFromHandle(handle);
  // Its own callback cannot release the handle it is running on.
  if (playback == nullptr || playback->transfer.IsWorkerThread()) return JW_NET_ERR_HANDLE;
  // Removal decides who deletes: a stop whose Remove fails returns here without touching the
  // object, which keeps two racing stops from freeing it twice.
  if (!jwnet::Playbacks().Remove(playback)) return JW_NET_ERR_HANDLE;
  playback->transfer.Stop();
  delete playback;
  return 0;
}
