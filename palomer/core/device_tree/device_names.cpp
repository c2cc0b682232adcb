/*
 * Turns an entry's fixed text fields and its port into names for messages and folders, and gives
 * the session lookup the same folder rule as the direct one.
 */
#include "core/device_tree/device_names.h"

#include <strings.h>

#include <cstring>

namespace palomer {

std::uint16_t DevicePort(const _devInfo& device) {
  return device.kind == kDeviceKindCamera ? device.command_port : device.media_port;
}

// strnlen stops at the field's size, so a name or address that fills its array without a
// terminating zero is not read past its end.
std::string DeviceNameAndAddress(const _devInfo& device) {
  return std::string(device.name, strnlen(device.name, sizeof device.name)) + " (" +
         std::string(device.address, strnlen(device.address, sizeof device.address)) + ":" +
         std::to_string(DevicePort(device)) + ")";
}

std::string FolderAddressIn(const std::vector<std::unique_ptr<_devInfo>>& devices, const _devInfo& device) {
  const std::string address(device.address, strnlen(device.address, sizeof device.address));
  for (const auto& other : devices) {
    if (!other || other.get() == &device) continue;
    // With "gate" on port 8000 and "GATE" on 8001 the folders are gate_8000 and GATE_8001. The
    // device itself is skipped by pointer, so a copy of an entry would match its own original.
    if (strncasecmp(other->address, device.address, sizeof device.address) == 0)
      return address + "_" + std::to_string(DevicePort(device));
  }
  return address;
}

std::string FolderAddressOfSession(const std::vector<std::unique_ptr<_devInfo>>& devices,
                                   const DeviceSession* session, const std::string& address) {
  if (!session) return address;
  for (const auto& device : devices)
    // A channel reached on an address of its own keeps that address.
    if (device && device->session == session)
      return strncasecmp(address.c_str(), device->address, sizeof device->address) == 0
                 ? FolderAddressIn(devices, *device)
                 : address;
  return address;
}

}  // namespace palomer
