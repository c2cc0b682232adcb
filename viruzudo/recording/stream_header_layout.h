// Byte offsets of the fields of the 512-byte stream header, in its two
// layouts. Only these fields carry meaning; every other byte is reserved.
#pragma once

#include <cstddef>

#include "viruzudo/recording/device_model_table.h"

namespace viruzudo::header_layout {

inline constexpr std::size_t kSize = 512;

// New layout.
inline constexpr std::size_t kNewFrameRateStep = 132;  // u8, 0..5
inline constexpr std::size_t kNewVideoStandard = 136;  // '0': 25-frame family
inline constexpr std::size_t kNewModelId = 140;        // u16
inline constexpr std::size_t kNewModelText = 144;      // 12 characters

// Old layout.
inline constexpr std::size_t kOldStartTime = 37;      // 6 bytes: year - 2000, month, day, hour, minute, second
inline constexpr std::size_t kOldEndTime = 43;        // the same form
inline constexpr std::size_t kOldVideoStandard = 53;  // non-zero: 25-frame family
inline constexpr std::size_t kOldModelId = 76;        // u16
inline constexpr std::size_t kOldModelText = 80;      // 12 characters

// Channel records: byte 0 channel 1..16 (0 unused), byte 1 low 5 bits frame
// rate, byte 2 resolution code.
inline constexpr std::size_t kChannelRecords = 100;
inline constexpr std::size_t kChannelRecordSize = 40;
inline constexpr std::size_t kChannelRecordCount = 4;

static_assert(kNewModelText + kModelTextLength <= kSize);
static_assert(kChannelRecords + kChannelRecordCount * kChannelRecordSize <= kSize);
static_assert(sizeof(DeviceModelRow::model_text) >= kModelTextLength);

}  // namespace viruzudo::header_layout
