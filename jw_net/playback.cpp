#include "playback.h"

#include <memory>
#include <new>

#include "bulk_receive.h"
#include "command_transport.h"
#include "handle_registry.h"
#include "login.h"
#include "request_records.h"

namespace jwnet {
namespace {

HandleRegistry& Playbacks() {
  static HandleRegistry registry;
  return registry;
}

Playback* PlaybackFromHandle(JW_NET_PLAYBACK handle) {
  return Playbacks().Contains(handle) ? static_cast<Playback*>(handle) : nullptr;
}

}  // namespace

int Playback::Start(DirectTransport& transport, const JW_NET_TIME_SPAN_S& span) {
  const auto payload = TimeSpanBytes(span);
  unsigned char reply[kTransferReplySize] = {};
  Socket conn;
  const int st = transport.ExchangeKeepOpen(JW_NET_CMD_PLAYBACK, payload.data(), payload.size(), reply,
                                            sizeof reply, nullptr, &conn);
  if (st != 0) return st;
  total_ = ReadLe64(reply);

  auto body = [this](int fd, const std::atomic<bool>& running) {
    // Nothing is received before a callback is there to take it.
    if (!callback_.WaitUntilSet(running)) return;
    ReceiveBulk(fd, total_, running, [&](const char* data, int length) {
      callback_.Invoke([&](JW_NET_PLAYBACKDATA_CALLBACK fn, void* user) { fn(this, 0, data, length, user); });
    });
  };
  auto done = [this](bool stopped) {
    if (stopped) return;
    static const char kNoData[1] = {0};
    callback_.Invoke([&](JW_NET_PLAYBACKDATA_CALLBACK fn, void* user) { fn(this, 0, kNoData, -1, user); });
  };
  return worker_.Start(std::move(conn), body, done) ? 0 : JW_NET_ERR_THREAD;
}

void Playback::Stop() {
  worker_.RequestStop();
  callback_.Clear();
  worker_.Join();
}

}  // namespace jwnet

JW_NET_API int JW_NET_PlayBackByTime(JW_NET_PLAYBACK* out, JW_NET_LOGIN handle, JW_NET_TIME_SPAN_S span) {
  using namespace jwnet;
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (out == nullptr) return JW_NET_ERR_ARGUMENT;
  *out = nullptr;
  if (login->direct == nullptr) return JW_NET_ERR_FAILED;  // peer-to-peer playback: no path yet
  std::unique_ptr<Playback> playback(new (std::nothrow) Playback);
  if (!playback) return JW_NET_ERR_REPLY_MEMORY;
  const int st = playback->Start(*login->direct, span);
  if (st != 0) return st;
  Playbacks().Add(playback.get());
  *out = playback.release();
  return 0;
}

JW_NET_API int JW_NET_SetPlayBackDataCallBack(JW_NET_PLAYBACK handle, void* user,
                                              JW_NET_PLAYBACKDATA_CALLBACK callback) {
  jwnet::Playback* playback = jwnet::PlaybackFromHandle(handle);
  if (playback == nullptr) return JW_NET_ERR_HANDLE;
  playback->SetCallback(callback, user);
  return 0;
}

JW_NET_API int JW_NET_StopPlayBack(JW_NET_PLAYBACK handle) {
  jwnet::Playback* playback = jwnet::PlaybackFromHandle(handle);
  // Its own callback cannot release the handle it is running on.
  if (playback == nullptr || playback->IsWorkerThread()) return JW_NET_ERR_HANDLE;
  if (!jwnet::Playbacks().Remove(playback)) return JW_NET_ERR_HANDLE;
  playback->Stop();
  delete playback;
  return 0;
}
