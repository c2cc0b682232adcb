// Exports of device open and close, the administrator check and the calls
// the device objects do not support.
#include <cstring>

#include "XJ_VorEvi.h"
#include "vorevi/device_open.h"
#include "vorevi/export_guard.h"

using vorevi::OpenRequest;
using vorevi::OpenVariant;

namespace {

// Shared path of both open exports. Guarded can only pass an int back, so the handle leaves the
// body through the captured variable; if OpenDevice throws, the assignment never happens and the
// caller gets null.
QZ_DVR_NET_HANDLE Open(const OpenRequest& request, int* model, int* stream_type, int* error,
                       QZ_DVR_NET_LOGIN_INFO_S* login) {
  QZ_DVR_NET_HANDLE handle = nullptr;
  const int rc = vorevi::Guarded([&] {
    handle = vorevi::OpenDevice(request, model, stream_type, error, login);
    return QZ_DVR_NET_OK;
  });
  // The body itself returns QZ_DVR_NET_OK, so another code here means that something threw. An
  // open that fails without throwing leaves *error to OpenDevice, which receives the same pointer.
  if (rc != QZ_DVR_NET_OK && error != nullptr) *error = rc;
  return handle;
}

}  // namespace

extern "C" {

QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device_Ex(
    const char* address, int device_port, int rpc_port, const char* user, const char* password,
    int* model, int* stream_type, int* error, QZ_DVR_NET_LOGIN_INFO_S* login, int) {
  return Open({address, device_port, rpc_port, user, password, OpenVariant::kOpenDeviceEx},
              model, stream_type, error, login);
}

QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device(const char* address, int device_port,
                                                        const char* user, const char* password,
                                                        int* model, int* stream_type,
                                                        int* error,
                                                        QZ_DVR_NET_LOGIN_INFO_S* login, int) {
  // This signature has no RPC port, so 0 stands in its place, and the variant tells OpenDevice
  // which export was called.
  return Open({address, device_port, 0, user, password, OpenVariant::kOpenDevice}, model,
              stream_type, error, login);
}

QZ_DVR_NET_API int QZ_DVR_NET_Close_Device(QZ_DVR_NET_HANDLE device) {
  // Goes straight to CloseDevice instead of through WithDevice, so the answer for an unknown
  // handle is the one CloseDevice gives.
  return vorevi::Guarded([&] { return vorevi::CloseDevice(device); });
}

QZ_DVR_NET_API int QZ_DVR_NET_CheckAdminPwd(QZ_DVR_NET_HANDLE device, const char* user,
                                            const char* password, int,
                                            QZ_DVR_NET_LOGIN_INFO_S* login) {
  if (user == nullptr || password == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return vorevi::WithDevice(device, [&](vorevi::DeviceBase& d) {
    return d.CheckAdminPwd(user, password, login);
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_GetLogCalendar(QZ_DVR_NET_HANDLE device, QZ_DVR_NET_DATE_S date,
                                             const char* text) {
  // The first date byte may be 0 to 99. The null test has to come before text[0] is read, and an
  // empty text is refused like a missing one.
  if (date.bytes[0] >= 100 || text == nullptr || text[0] == '\0') return QZ_DVR_NET_E_ARGUMENT;
  return vorevi::WithDevice(device,
                            [&](vorevi::DeviceBase& d) { return d.GetLogCalendar(date, text); });
}

}  // extern "C"
