// Exports of talk, alarm reports and the UDP alarm listener.
#include "XJ_VorEvi.h"
#include "vorevi/alarm_listener.h"
#include "vorevi/export_guard.h"

using vorevi::DeviceBase;
using vorevi::WithDevice;

extern "C" {

QZ_DVR_NET_API int QZ_DVR_NET_OpenTalk(QZ_DVR_NET_HANDLE device, const void*,
                                       QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user) {
  return WithDevice(device, [&](DeviceBase& d) { return d.OpenTalk(callback, user); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SendTalkQst(QZ_DVR_NET_HANDLE device) {
  return WithDevice(device, [&](DeviceBase& d) { return d.SendTalkQst(); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SendAudioData(QZ_DVR_NET_HANDLE device, const char* bytes,
                                            int length, int, int) {
  // A null pointer is accepted only with length 0; a negative length is refused whatever the
  // pointer is.
  if (length < 0 || (bytes == nullptr && length > 0)) return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) { return d.SendAudioData(bytes, length); });
}

QZ_DVR_NET_API int QZ_DVR_NET_CloseTalk(QZ_DVR_NET_HANDLE device, const void* attributes) {
  // Only the presence of the attributes counts: the pointer is reduced to a bool and what it
  // points to is not read here.
  return WithDevice(device, [&](DeviceBase& d) { return d.CloseTalk(attributes != nullptr); });
}

QZ_DVR_NET_API int QZ_DVR_NET_AlarmReport(QZ_DVR_NET_HANDLE device,
                                          QZ_DVR_NET_ALARM_CALLBACK callback, void* user) {
  // A null handle counts as success with nothing done, whereas a non-null handle that names no
  // device is answered with QZ_DVR_NET_E_ARGUMENT by WithDevice. CloseAlarmReport makes the same
  // distinction.
  if (device == nullptr) return QZ_DVR_NET_OK;
  return WithDevice(device, [&](DeviceBase& d) { return d.AlarmReport(callback, user); });
}

QZ_DVR_NET_API int QZ_DVR_NET_CloseAlarmReport(QZ_DVR_NET_HANDLE device) {
  if (device == nullptr) return QZ_DVR_NET_OK;
  return WithDevice(device, [&](DeviceBase& d) { return d.CloseAlarmReport(); });
}

QZ_DVR_NET_API void* QZ_DVR_NET_SetAlarmDataCallback(QZ_DVR_NET_ALARM_CALLBACK callback,
                                                     void* user) {
  // The result is a pointer, which Guarded with its int status cannot carry, so the exception is
  // caught here and becomes null.
  try {
    return vorevi::AlarmListener::Instance().Start(callback, user);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
