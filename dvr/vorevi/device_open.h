// Device open: address check, type probe (command 10), the type table that
// gives the model and stream-type codes, the device object, its text-RPC
// client and the administrator check; and device close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "XJ_VorEvi.h"
#include "vorevi/device_base.h"
#include "vorevi/handle_registry.h"

namespace vorevi {

// The two open calls differ in the text-RPC port and in two sub-types.
enum class OpenVariant { kOpenDevice, kOpenDeviceEx };

// The codes a type answer selects; an empty field keeps the caller's value.
struct TypeMapping {
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> stream_type;
};

// The mapping of a type and sub-type; nothing for an unknown type.
std::optional<TypeMapping> MapDeviceType(std::uint8_t type, std::uint8_t sub_type,
                                         OpenVariant variant);

struct OpenRequest {
  const char* address = nullptr;
  int device_port = 0;
  int rpc_port = 0;
  const char* user = nullptr;
  const char* password = nullptr;
  OpenVariant variant = OpenVariant::kOpenDeviceEx;
};

// The registry of open devices.
HandleRegistry<DeviceBase>& Devices();

// Opens and registers a device; returns its handle or nullptr. The out
// pointers may be null.
QZ_DVR_NET_HANDLE OpenDevice(const OpenRequest& request, int* model, int* stream_type,
                             int* error, QZ_DVR_NET_LOGIN_INFO_S* login);

// Unregisters the device, stops what still runs and releases it.
int CloseDevice(QZ_DVR_NET_HANDLE handle);

}  // namespace vorevi
