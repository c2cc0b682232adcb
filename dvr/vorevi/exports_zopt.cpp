// Exports of the configuration calls: one definition per row of the call
// table, each handing its arguments to the configuration engine; the open and
// close of a device for configuration only; and the device identifier.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "XJ_VorEvi.h"
#include "vorevi/device_open.h"
#include "vorevi/dvr_device.h"
#include "vorevi/export_guard.h"
#include "vorevi/host_address.h"
#include "vorevi/zopt/dvr_uid.h"
#include "vorevi/zopt/zopt_engine.h"

namespace {

using zopt::ZoptArgs;
using zopt::ZoptId;

// The device's text-RPC client and codes, for the engine.
template <class Body>
int OnTextClient(QZ_DVR_NET_HANDLE device, Body&& body) {
  return vorevi::WithDevice(device, [&](vorevi::DeviceBase& d) {
    // The target is a local that points at the client inside the device, so a body must not keep
    // it after returning.
    const zopt::ZoptTarget target{&d.text_client(), d.GetCodes().stream_type};
    return body(target);
  });
}

// Every row of the call table ends up here: the id selects the row, and the engine gets that row
// with the device's target and the packed arguments.
int Call(QZ_DVR_NET_HANDLE device, ZoptId id, const ZoptArgs& args) {
  return OnTextClient(
      device, [&](const zopt::ZoptTarget& t) { return zopt::ZoptInvoke(t, zopt::ZoptRow(id), args); });
}

// Packs the arguments of all shapes into one record. Pointers are stored as they are and nothing
// behind them is copied, so they must stay valid until Call returns. Slots a shape does not use
// are filled with 0 or null.
ZoptArgs Args(int index, const void* in, void* out, int count, int* count_io, const void* name) {
  ZoptArgs a;
  a.index = index;
  a.in = in;
  a.out = out;
  a.count = count;
  a.count_io = count_io;
  a.name = name;
  return a;
}

template <class T>
constexpr std::size_t SizeOf() {
  // sizeof(void) is not valid standard C++, so void is mapped to 0 and the other branch is
  // discarded at compile time. A table row whose R2 is void must therefore state size2 as 0.
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else {
    return sizeof(T);
  }
}

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

// Resolves the address, builds a device with only its text client opened, and enters it in the
// same registry as other devices. It may throw; the calling export wraps it in Guarded, and a
// device not yet registered is then released by its shared_ptr.
QZ_DVR_NET_HANDLE OpenForConfiguration(const char* address, int port, const char* user,
                                       const char* password) {
  std::string dotted;
  if (vorevi::ResolveAddress(address, &dotted) != QZ_DVR_NET_OK) return nullptr;
  in_addr resolved{};
  // The resolved text is parsed once more to reject a result that is no IPv4 address or is the
  // broadcast address.
  if (!osadpt::ParseIpv4(dotted.c_str(), &resolved) || resolved.s_addr == kBroadcast) return nullptr;
  // nothrow covers the device's own allocation. The shared_ptr's control block can still throw,
  // which Guarded in the export catches.
  std::shared_ptr<vorevi::DvrDevice> device(new (std::nothrow) vorevi::DvrDevice);
  if (!device) return nullptr;
  // The handle is a token issued by the registry, not the device's address, and the device is told
  // its handle before it is opened.
  void* const handle = vorevi::Devices().NewToken();
  device->set_handle(handle);
  // The export has already limited the port to 1 to 65535, so the cast loses nothing. No result is
  // tested here, so a returned handle alone does not show that the device answered.
  device->OpenTextClient(dotted, static_cast<std::uint16_t>(port), user, password);
  // Registered last, so no other thread can find the device by its handle before it is set up. The
  // move leaves the local pointer empty.
  vorevi::Devices().Add(handle, std::move(device));
  return handle;
}

}  // namespace

// Every row becomes an export with the arguments of its shape; the record
// types of the public header must have the sizes of the table.
#define ZOPT_DEFINE_Command(name, R, R2) \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d) { return Call(d, ZoptId::name, {}); }
// In the set shapes the caller's record travels in the in slot, in the get shapes in the out slot.
// R2 is accepted by every shape macro so that the table can expand them uniformly.
#define ZOPT_DEFINE_SetRecord(name, R, R2)                                       \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, const R* record) {                \
    return Call(d, ZoptId::name, Args(0, record, nullptr, 0, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_GetRecord(name, R, R2)                                       \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, R* record) {                      \
    return Call(d, ZoptId::name, Args(0, nullptr, record, 0, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_SetArray(name, R, R2)                                             \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, const R* records, int count) {         \
    return Call(d, ZoptId::name, Args(0, records, nullptr, count, nullptr, nullptr)); \
  }
// A get array takes its count by pointer, which goes into count_io while the plain count stays 0;
// a set array does the reverse.
#define ZOPT_DEFINE_GetArray(name, R, R2)                                       \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, R* records, int* count) {        \
    return Call(d, ZoptId::name, Args(0, nullptr, records, 0, count, nullptr)); \
  }
#define ZOPT_DEFINE_SetIndexedArray(name, R, R2)                                          \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, int index, const R* records, int count) {  \
    return Call(d, ZoptId::name, Args(index, records, nullptr, count, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_GetIndexedArray(name, R, R2)                                    \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, int index, R* records, int* count) { \
    return Call(d, ZoptId::name, Args(index, nullptr, records, 0, count, nullptr)); \
  }
#define ZOPT_DEFINE_SetIndexedRecord(name, R, R2)                                    \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, int index, const R* record) {         \
    return Call(d, ZoptId::name, Args(index, record, nullptr, 0, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_GetIndexedRecord(name, R, R2)                                    \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, int index, R* record) {               \
    return Call(d, ZoptId::name, Args(index, nullptr, record, 0, nullptr, nullptr)); \
  }
// The one shape that fills both in and out, and the one whose signature uses R2.
#define ZOPT_DEFINE_Exchange(name, R, R2)                                \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, const R* in, R2* out) {   \
    return Call(d, ZoptId::name, Args(0, in, out, 0, nullptr, nullptr)); \
  }
// Passes the address of the by-value parameter, which exists only until the export returns, so the
// engine must finish with it within the call.
#define ZOPT_DEFINE_SetValue(name, R, R2)                                        \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, R value) {                        \
    return Call(d, ZoptId::name, Args(0, &value, nullptr, 0, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_GetValue(name, R, R2)                                       \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, R* value) {                      \
    return Call(d, ZoptId::name, Args(0, nullptr, value, 0, nullptr, nullptr)); \
  }
#define ZOPT_DEFINE_SetNamedRecord(name, R, R2)                                               \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, const char* interface_name, const R* record) { \
    return Call(d, ZoptId::name, Args(0, record, nullptr, 0, nullptr, interface_name));       \
  }
#define ZOPT_DEFINE_GetNamedRecord(name, R, R2)                                         \
  QZ_DVR_NET_API int name(QZ_DVR_NET_HANDLE d, const char* interface_name, R* record) { \
    return Call(d, ZoptId::name, Args(0, nullptr, record, 0, nullptr, interface_name)); \
  }
// These shapes share the C signature of another shape, and the row id still tells the engine which
// call it is. For example, GetDevCaps pastes to ZOPT_DEFINE_GetDevCaps, which is rescanned as
// ZOPT_DEFINE_GetRecord and takes the same arguments.
#define ZOPT_DEFINE_GetIndexedArrayAll16 ZOPT_DEFINE_GetIndexedArray
#define ZOPT_DEFINE_GetIndexedArrayVia16 ZOPT_DEFINE_GetIndexedArray
#define ZOPT_DEFINE_SetRecordHead4 ZOPT_DEFINE_SetRecord
#define ZOPT_DEFINE_GetDevCaps ZOPT_DEFINE_GetRecord
#define ZOPT_DEFINE_GetArrayUnasked ZOPT_DEFINE_GetArray

extern "C" {

// Turns each row of the included table into a size check and an export definition. If a header
// record and its table size disagree, the build stops with the export's name as the message. The
// method column is not used in this expansion.
#define ZOPT_CALL(name, method, shape, R, size, R2, size2)                \
  static_assert(SizeOf<R>() == (size) && SizeOf<R2>() == (size2), #name); \
  ZOPT_DEFINE_##shape(name, R, R2)
#include "vorevi/zopt/zopt_calls.def"

QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_ZOPT_Open_Device(const char* address, int port, const char* user,
                                                     const char* password, int) {
  if (address == nullptr || user == nullptr || password == nullptr || port <= 0 || port > 65535)
    return nullptr;
  QZ_DVR_NET_HANDLE handle = nullptr;
  // The status is dropped because handle is still null after an exception, and null is the only
  // failure sign this export has.
  vorevi::Guarded([&] {
    handle = OpenForConfiguration(address, port, user, password);
    return QZ_DVR_NET_OK;
  });
  return handle;
}

QZ_DVR_NET_API int QZ_ZOPT_Close_Device(QZ_DVR_NET_HANDLE device) {
  // Devices opened for configuration live in the common registry, so closing them takes the same
  // path as QZ_DVR_NET_Close_Device.
  return vorevi::Guarded([&] { return vorevi::CloseDevice(device); });
}

QZ_DVR_NET_API int QZ_DVR_NET_GetDvrUID(QZ_DVR_NET_HANDLE device, unsigned char* identifier, int* length) {
  // On entry *length is the room in the caller's buffer and must be at least kDvrUidLength; a
  // larger value is fine.
  if (identifier == nullptr || length == nullptr || *length < zopt::kDvrUidLength)
    return QZ_DVR_NET_E_ARGUMENT;
  return OnTextClient(device,
                      [&](const zopt::ZoptTarget& t) { return zopt::GetDvrUid(t, identifier, length); });
}

}  // extern "C"
