// Exports of the maintenance commands: PTZ, configuration block, shutdown,
// disk format, firmware upgrade and their progress callback.
#include <cstdio>

#include "XJ_VorEvi.h"
#include "vorevi/device_maintenance.h"
#include "vorevi/export_guard.h"

using vorevi::DeviceBase;
using vorevi::WithDevice;

extern "C" {

QZ_DVR_NET_API int QZ_DVR_NET_PZTAction(QZ_DVR_NET_HANDLE device, const int* record,
                                        int channel, int) {
  // Only a negative channel is refused. The upper limit of 16 that WithChannel applies is not used
  // here, so channel 40 would reach the device object. The last int is ignored.
  if (record == nullptr || channel < 0) return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) { return d.PZTAction(record, channel); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetAllConfigParaEx(QZ_DVR_NET_HANDLE device,
                                                 const QZ_DVR_NET_CONFIG_BLOCK_S* block) {
  // The null test must stay first because the others read the block. A length equal to
  // kMaxConfigBlock is still accepted, and a null bytes pointer is allowed only together with
  // length 0, as an empty block.
  if (block == nullptr || block->length < 0 ||
      block->length > vorevi::DeviceMaintenance::kMaxConfigBlock ||
      (block->bytes == nullptr && block->length > 0))
    return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) { return d.SetAllConfigParaEx(*block); });
}

QZ_DVR_NET_API int QZ_DVR_NET_GetAllConfigParaEx(QZ_DVR_NET_HANDLE device,
                                                 QZ_DVR_NET_CONFIG_BLOCK_S* block) {
  if (block == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  // The block is handed on by pointer so that the device method can fill it in; its length and
  // bytes are not examined at this point.
  return WithDevice(device, [&](DeviceBase& d) { return d.GetAllConfigParaEx(block); });
}

QZ_DVR_NET_API int QZ_DVR_NET_ShutDownMachine(QZ_DVR_NET_HANDLE device, int mode) {
  return WithDevice(device, [&](DeviceBase& d) { return d.ShutDownMachine(mode); });
}

QZ_DVR_NET_API int QZ_DVR_NET_FormatHdd(QZ_DVR_NET_HANDLE device, const int* params) {
  if (params == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) { return d.FormatHdd(params); });
}

QZ_DVR_NET_API int QZ_DVR_NET_UpdateFiletoDvr(QZ_DVR_NET_HANDLE device, const char* path) {
  // A null handle is refused before the file is tried. A non-null handle that names no device gets
  // past this line, so with an unreadable file it is answered with QZ_DVR_NET_E_UPGRADE_FILE, not
  // QZ_DVR_NET_E_ARGUMENT.
  if (device == nullptr || path == nullptr || path[0] == '\0') return QZ_DVR_NET_E_ARGUMENT;
  // A file that cannot be read is refused before the device is touched.
  if (std::FILE* file = std::fopen(path, "rb"); file != nullptr)
    std::fclose(file);
  else
    return QZ_DVR_NET_E_UPGRADE_FILE;
  // The file opened above was only a probe and is closed again; the device method gets the path,
  // not an open file.
  return WithDevice(device, [&](DeviceBase& d) { return d.UpdateFiletoDvr(path); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetProgressCallBack(QZ_DVR_NET_HANDLE device, int task,
                                                  QZ_DVR_NET_PROGRESS_CALLBACK callback,
                                                  void* user) {
  return WithDevice(device,
                    [&](DeviceBase& d) { return d.SetProgressCallBack(task, callback, user); });
}

}  // extern "C"
