// One device to add, as the add-device dialog hands it to the device
// manager: typed, found by a search or corrected by the operator.
#pragma once

#include <cstdint>
#include <string>

namespace palomer {

struct _SearchDeviceInfo {
  std::string address;
  std::string name;
  std::string password;
  std::string user;
  std::int32_t command_port = 0;
  std::int32_t media_port = 0;
};

// Limits of the texts of a device as its record stores them (bytes of
// UTF-8, the terminating NUL not counted).
inline constexpr int kDeviceNameBytes = 31;
inline constexpr int kDeviceAddressBytes = 63;
inline constexpr int kDeviceUserBytes = 9;
inline constexpr int kDevicePasswordBytes = 9;

}  // namespace palomer
