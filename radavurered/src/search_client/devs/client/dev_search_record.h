// The record the multicast search client reports for each device it finds:
// fixed-width, NUL-terminated texts from the device's description and its
// camera count. 240 bytes; every byte zero before it is filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct DevSearchDeviceRecord {
  char ip[16];                // 0
  char mask[16];              // 16
  char mac[18];               // 32
  char gateway[16];           // 50
  char device_id[33];         // 66
  char model[41];             // 99
  char software_version[33];  // 140
  char device_name[41];       // 173
  char http_port[18];         // 214
  std::int32_t camera_count;  // 232: 0 to 128
  std::uint8_t reserved[4];   // 236: zero
};
static_assert(offsetof(DevSearchDeviceRecord, mask) == 16);
static_assert(offsetof(DevSearchDeviceRecord, mac) == 32);
static_assert(offsetof(DevSearchDeviceRecord, gateway) == 50);
static_assert(offsetof(DevSearchDeviceRecord, device_id) == 66);
static_assert(offsetof(DevSearchDeviceRecord, model) == 99);
static_assert(offsetof(DevSearchDeviceRecord, software_version) == 140);
static_assert(offsetof(DevSearchDeviceRecord, device_name) == 173);
static_assert(offsetof(DevSearchDeviceRecord, http_port) == 214);
static_assert(offsetof(DevSearchDeviceRecord, camera_count) == 232);
static_assert(sizeof(DevSearchDeviceRecord) == 240);

namespace devs {

// Fills `record` (zeroed first) from a device description: lines of
// key=value separated by CR LF. Keys are matched exactly; a value longer
// than its field is cut (never inside a UTF-8 character); unknown keys and
// lines without "=" are passed over; a repeated key overwrites. The camera
// count comes from `camera_text` (the optional second segment).
void FillDeviceRecord(std::string_view description, std::optional<std::string_view> camera_text,
                      DevSearchDeviceRecord* record);

// The number after "cam-count=" in `text`; 0 when absent, negative or above 128.
std::int32_t ReadCameraCount(std::optional<std::string_view> text);

// Whether the description holds at least one non-empty line.
bool HasDescriptionLine(std::string_view description);

}  // namespace devs
