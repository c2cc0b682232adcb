// Exports of live streams: start, stop, callback, stream sound, key frame.
#include "XJ_VorEvi.h"
#include "vorevi/export_guard.h"

using vorevi::DeviceBase;
using vorevi::WithChannel;

extern "C" {

QZ_DVR_NET_API int QZ_DVR_NET_StartRealAV(QZ_DVR_NET_HANDLE device, int, int channel, int, int,
                                          int word_a, int word_b, const char* user,
                                          const char* password) {
  // Three of the int parameters are unnamed and ignored. User and password must both be present,
  // though empty texts pass this test.
  if (user == nullptr || password == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return WithChannel(device, channel, [&](DeviceBase& d) {
    // The casts keep the bit pattern, so a caller's -1 arrives as 0xFFFFFFFF.
    return d.StartRealAV(channel, static_cast<std::uint32_t>(word_a),
                         static_cast<std::uint32_t>(word_b), user, password);
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_StopRealAV(QZ_DVR_NET_HANDLE device, int channel) {
  return WithChannel(device, channel, [&](DeviceBase& d) { return d.StopRealAV(channel); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetRealDataCallBack(QZ_DVR_NET_HANDLE device, int channel,
                                                  void* user,
                                                  QZ_DVR_NET_REALDATA_CALLBACK callback) {
  // A null callback is not refused here; the device object receives it as given. Channel 16 still
  // passes the check in WithChannel, 17 does not.
  return WithChannel(device, channel, [&](DeviceBase& d) {
    return d.SetRealDataCallBack(channel, user, callback);
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_OpenStreamSound(QZ_DVR_NET_HANDLE device, int channel) {
  return WithChannel(device, channel, [&](DeviceBase& d) { return d.OpenStreamSound(channel); });
}

QZ_DVR_NET_API int QZ_DVR_NET_CloseStreamSound(QZ_DVR_NET_HANDLE device, int channel) {
  return WithChannel(device, channel, [&](DeviceBase& d) { return d.CloseStreamSound(channel); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetStreamVolume(QZ_DVR_NET_HANDLE device, int channel, int volume) {
  // Accepts the full unsigned 16-bit range: 65535 passes, 65536 is refused before the handle is
  // looked up.
  if (volume < 0 || volume > 65535) return QZ_DVR_NET_E_ARGUMENT;
  return WithChannel(device, channel,
                     [&](DeviceBase& d) { return d.SetStreamVolume(channel, volume); });
}

QZ_DVR_NET_API int QZ_DVR_NET_RequestIFrame(QZ_DVR_NET_HANDLE device, const int* record) {
  if (record == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  // There is no channel argument to check, hence WithDevice instead of WithChannel. The record is
  // a bare pointer, so only its presence can be tested here, not its length.
  return vorevi::WithDevice(device, [&](DeviceBase& d) { return d.RequestIFrame(record); });
}

}  // extern "C"
