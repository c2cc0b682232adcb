// Exports of playback by time. A playback handle names a session of the
// playback registry; its device is found through the device registry.
#include "XJ_VorEvi.h"
#include "vorevi/export_guard.h"
#include "vorevi/playback_slots.h"

using vorevi::DeviceBase;
using vorevi::Guarded;
using vorevi::PlaybackSession;
using vorevi::Playbacks;

namespace {

// Runs `body(session)` on the session behind `handle`, or answers
// QZ_DVR_NET_E_ARGUMENT.
template <class Body>
int WithPlayback(QZ_DVR_NET_PLAYBACK_HANDLE handle, Body&& body) {
  return Guarded([&]() -> int {
    const auto session = Playbacks().Find(handle);
    if (!session) return QZ_DVR_NET_E_ARGUMENT;
    return body(*session);
  });
}

}  // namespace

extern "C" {

QZ_DVR_NET_API QZ_DVR_NET_PLAYBACK_HANDLE QZ_DVR_NET_PlayBackByTime(
    QZ_DVR_NET_HANDLE device, int channel, const QZ_DVR_NET_TIME_S* start,
    const QZ_DVR_NET_TIME_S* end, int word) {
  if (device == nullptr || start == nullptr || end == nullptr) return nullptr;
  QZ_DVR_NET_PLAYBACK_HANDLE playback = nullptr;
  vorevi::WithDevice(device, [&](DeviceBase& d) {
    playback = d.PlayBackByTime(channel, *start, *end, word);
    return QZ_DVR_NET_OK;
  });
  return playback;
}

QZ_DVR_NET_API int QZ_DVR_NET_StopPlayBack(QZ_DVR_NET_PLAYBACK_HANDLE playback) {
  return WithPlayback(playback, [&](PlaybackSession& session) {
    // From its own callback the session would wait for itself.
    if (session.OnPlaybackThread()) return QZ_DVR_NET_E_ARGUMENT;
    return vorevi::WithDevice(session.device(),
                              [&](DeviceBase& d) { return d.StopPlayBack(playback); });
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetPlayBackDataCallBack(QZ_DVR_NET_PLAYBACK_HANDLE playback,
                                                      QZ_DVR_NET_PLAYBACKDATA_CALLBACK callback,
                                                      void* user) {
  if (callback == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return WithPlayback(playback, [&](PlaybackSession& session) {
    session.SetCallback(callback, user);
    return QZ_DVR_NET_OK;
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_PlayBackControl(QZ_DVR_NET_PLAYBACK_HANDLE playback, int action,
                                              int, int, int, int) {
  return WithPlayback(playback,
                      [&](PlaybackSession& session) { return session.Control(action); });
}

}  // extern "C"
