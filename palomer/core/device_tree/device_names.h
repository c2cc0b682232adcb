// How the program names a device of the list in messages, log lines and
// folders, so that two devices behind one address stay apart: by the port
// the device is reached on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/device_tree/device_records.h"

namespace palomer {

// The port a device is reached on: the command port of a camera, the
// media port of any other kind.
std::uint16_t DevicePort(const _devInfo& device);

// How messages and log lines name a device: "<name> (<address>:<port>)".
std::string DeviceNameAndAddress(const _devInfo& device);

// The device's folder name below the record and snapshot folders: its
// address, with "_<port>" when another device of `devices` has the same
// address (compared without case), so two devices behind one address never
// share a folder. The port is DevicePort().
std::string FolderAddressIn(const std::vector<std::unique_ptr<_devInfo>>& devices, const _devInfo& device);

// The folder name of the device in `devices` that holds `session` (see
// FolderAddressIn); `address` when none does or when `address` is not the
// device's (a channel reached on an address of its own).
std::string FolderAddressOfSession(const std::vector<std::unique_ptr<_devInfo>>& devices,
                                   const DeviceSession* session, const std::string& address);

}  // namespace palomer
