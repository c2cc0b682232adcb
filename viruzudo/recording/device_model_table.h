// The table of device models: each row ties the model id and model text that a
// device writes into its 512-byte stream header to the two device codes (model
// code and stream-type code) the library works with. Rows are searched in
// order; the table is data only, the header rules live in stream_header.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace viruzudo {

// One row, 160 bytes, laid out as the table is kept: codes first, then the
// three zero-padded texts.
struct DeviceModelRow {
  uint32_t model_code;
  uint32_t stream_type_code;
  uint32_t model_id;  // compared with the header's 16-bit model id
  char model_text[20];
  char family_name[64];
  char stream_type_name[64];
};
static_assert(sizeof(DeviceModelRow) == 160, "a model table row is 160 bytes");

inline constexpr std::size_t kDeviceModelRowCount = 59;
// Header model texts are compared over exactly this many characters.
inline constexpr std::size_t kModelTextLength = 12;

std::span<const DeviceModelRow, kDeviceModelRowCount> DeviceModelTable();

}  // namespace viruzudo
