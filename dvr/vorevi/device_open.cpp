/*
 * Turns an address and credentials into a registered device handle, and takes such a handle down
 * again. Opening resolves the address, asks the device's type through a short-lived probe, maps
 * that type to model and stream codes, then builds the real device and checks the login. The
 * handle enters the registry last, so a failed open leaves no entry behind. Closing goes the other
 * way: it removes the entry first, then stops the device's work.
 */
#include "vorevi/device_open.h"

#include <cstring>
#include <new>
#include <string>

#include "vorevi/dvr_device.h"
#include "vorevi/host_address.h"
#include "vorevi/live_stream.h"
#include "vorevi/probe_device.h"
#include "vorevi/worker_thread.h"

namespace vorevi {
namespace {

constexpr std::uint16_t kOpenDeviceRpcPort = 8000;

// One mapping from a reported type and sub-type to codes. An empty model or stream_type means the
// table has no value and the caller's own is kept.
struct TypeRow {
  std::uint8_t type;
  int sub_type;  // -1: any other sub-type of the type
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> stream_type;
  bool ex_only;  // the stream-type code is set only by the Ex open
};

// Lies outside the range of the 8-bit sub-type a device reports, so it cannot clash with a real
// one.
constexpr int kAny = -1;
constexpr auto kKeep = std::nullopt;

// Rows of one type are searched in order; the row with kAny comes last.
const TypeRow kTypeTable[] = {
    {21, 19, 0x01000401, 0x04000008, false},
    {21, 20, 0x01000402, 0x04000009, false},
    {21, 21, 0x01000403, 0x0400000A, false},
    {21, kAny, kKeep, kKeep, false},
    {32, 212, 0x01000600, 0x20D40001, false},
    {32, kAny, 0x01000600, kKeep, false},
    {33, 8, 0x01000509, 0x08210001, false},
    {33, kAny, 0x01000509, kKeep, false},
    {49, 22, 0x01000508, 0x16310001, false},
    {49, kAny, 0x01000508, kKeep, false},
    {144, 0, 0x01000210, 0x06000004, false},
    {144, kAny, 0x01000210, kKeep, false},
    {150, 2, 0x01000207, 0x02079602, false},
    {150, 3, 0x01000207, 0x02079603, false},
    {150, 16, 0x01000207, 0x05019610, false},
    {150, 17, 0x01000207, 0x11960001, true},
    {150, 18, 0x01000207, 0x02079612, false},
    {150, 19, 0x01000207, 0x02079613, false},
    {150, 20, 0x01000207, 0x02079614, false},
    {150, 21, 0x01000207, 0x10009615, false},
    {150, 23, 0x01000207, 0x10009617, true},
    {150, 26, 0x01000207, 0x0501961A, false},
    {150, kAny, 0x01000207, kKeep, false},
};

void Report(int* error, int code) {
  if (error != nullptr) *error = code;
}

void ReleaseProbe(ProbeDevice& probe) { probe.SetDisconnect(); }

}  // namespace

HandleRegistry<DeviceBase>& Devices() {
  // Never destroyed: the devices' threads look themselves up until the
  // process ends (the library is never unloaded).
  static HandleRegistry<DeviceBase>& registry = *new HandleRegistry<DeviceBase>;
  return registry;
}

// The first matching row wins. Type 33 with sub-type 8 gives model 0x01000509 and stream type
// 0x08210001; sub-type 9 falls through to the kAny row, which gives the same model and no stream
// type. A type without a row gives nullopt, which the open reports as unknown.
std::optional<TypeMapping> MapDeviceType(std::uint8_t type, std::uint8_t sub_type,
                                         OpenVariant variant) {
  for (const TypeRow& row : kTypeTable) {
    if (row.type != type || (row.sub_type != kAny && row.sub_type != sub_type)) continue;
    TypeMapping m{row.model, row.stream_type};
    // For type 150, sub-type 17, the Ex open gets 0x11960001, while the other variant gets an
    // empty stream type and so keeps the caller's.
    if (row.ex_only && variant != OpenVariant::kOpenDeviceEx) m.stream_type.reset();
    return m;
  }
  return std::nullopt;
}

QZ_DVR_NET_HANDLE OpenDevice(const OpenRequest& request, int* model, int* stream_type,
                             int* error, QZ_DVR_NET_LOGIN_INFO_S* login) {
  // Tested before any allocation or traffic, and before the ports are narrowed to 16 bits: 65537
  // would otherwise become port 1. An rpc_port of 0 passes, a device_port of 0 does not.
  if (request.address == nullptr || request.address[0] == '\0' || request.device_port <= 0 ||
      request.device_port > 65535 || request.rpc_port < 0 || request.rpc_port > 65535 ||
      request.user == nullptr || request.password == nullptr) {
    Report(error, QZ_DVR_NET_E_ARGUMENT);
    return nullptr;
  }
  const auto port = static_cast<std::uint16_t>(request.device_port);

  std::string dotted;
  if (const int rc = ResolveAddress(request.address, &dotted); rc != QZ_DVR_NET_OK) {
    Report(error, rc);
    return nullptr;
  }

  std::unique_ptr<ProbeDevice> probe(new (std::nothrow) ProbeDevice);
  if (!probe) {
    Report(error, QZ_DVR_NET_E_NO_MEMORY);
    return nullptr;
  }
  std::uint8_t answer[4] = {};
  int rc = probe->Connect(dotted, port);
  if (rc == QZ_DVR_NET_OK) rc = probe->AskType(answer);
  if (rc != QZ_DVR_NET_OK) {
    Report(error, rc);
    ReleaseProbe(*probe);
    return nullptr;
  }

  // Bytes 2 and 3 of the answer are the type and sub-type.
  const auto mapping = MapDeviceType(answer[2], answer[3], request.variant);
  if (!mapping) {
    Report(error, QZ_DVR_NET_E_UNKNOWN_TYPE);
    ReleaseProbe(*probe);
    return nullptr;
  }
  // Written before the login check, so the caller's variables may have changed even when the open
  // then fails.
  if (model != nullptr && mapping->model) *model = static_cast<int>(*mapping->model);
  if (stream_type != nullptr && mapping->stream_type)
    *stream_type = static_cast<int>(*mapping->stream_type);
  // Codes the table keeps are the caller's values.
  const DeviceCodes codes{
      mapping->model.value_or(model != nullptr ? static_cast<std::uint32_t>(*model) : 0),
      mapping->stream_type.value_or(stream_type != nullptr ? static_cast<std::uint32_t>(*stream_type)
                                                           : 0)};

  std::shared_ptr<DvrDevice> device(new (std::nothrow) DvrDevice);
  if (!device) {
    Report(error, QZ_DVR_NET_E_NO_MEMORY);
    ReleaseProbe(*probe);
    return nullptr;
  }
  // The device needs its handle before it is registered, since its callbacks pass that value back
  // to the caller.
  void* const handle = Devices().NewToken();
  device->set_handle(handle);
  device->Connect(dotted, port);
  device->SetCodes(codes);
  // The caller's rpc_port counts for the Ex open alone; the other variant uses 8000 whatever was
  // passed.
  const std::uint16_t rpc_port = request.variant == OpenVariant::kOpenDeviceEx
                                     ? static_cast<std::uint16_t>(request.rpc_port)
                                     : kOpenDeviceRpcPort;
  device->OpenTextClient(dotted, rpc_port, request.user, request.password);

  // Every known type is checked: no device opens without its credentials.
  const int login_result = device->CheckAdminPwd(request.user, request.password, login);
  // Stored on success as well as on failure, so the caller sees the login's exact result even when
  // a handle is returned.
  Report(error, login_result);
  ReleaseProbe(*probe);
  if (!LoginAccepted(login_result)) {
    device->CloseTextClient();
    return nullptr;
  }
  // Moves this function's reference into the registry; device is empty from here on.
  Devices().Add(handle, std::move(device));
  return handle;
}

int CloseDevice(QZ_DVR_NET_HANDLE handle) {
  if (handle == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  // Closing from one of the device's own callbacks would wait for itself.
  if (CurrentLiveDevice() == handle || CurrentWorkerDevice() == handle)
    return QZ_DVR_NET_E_ARGUMENT;
  // Removing the entry first means a second close of the same handle finds nothing and gets the
  // argument error. The local shared_ptr keeps the device alive through the steps below.
  const std::shared_ptr<DeviceBase> device = Devices().Remove(handle);
  if (!device) return QZ_DVR_NET_E_ARGUMENT;
  device->CloseTextClient();
  // Waits for the device's streams and threads to end, so it comes before Disconnect: none of them
  // should still be running when the device is disconnected.
  device->StopAll();
  device->Disconnect();
  return QZ_DVR_NET_OK;
}

}  // namespace vorevi
