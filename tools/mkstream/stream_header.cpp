// The 512-byte stream header a device writes in front of a recording, in the
// old or the new layout.
#include <algorithm>
#include <cstring>

#include "mkstream.h"

namespace mkstream {
namespace {

// Where a device puts each field. Every other byte of the header is zero.
// New layout:
constexpr std::size_t kNewFrameRateStep = 132;  // u8, 0..5
constexpr std::size_t kNewVideoStandard = 136;  // '0' for 25 frames a second, '1' for 30
constexpr std::size_t kNewModelId = 140;        // u16
constexpr std::size_t kNewModelText = 144;      // 12 characters, zero-padded
// Old layout:
constexpr std::size_t kOldStartTime = 37;      // 6 bytes: year - 2000, month, day, hour, minute, second
constexpr std::size_t kOldEndTime = 43;        // the same form
constexpr std::size_t kOldVideoStandard = 53;  // 1 for 25 frames a second, 0 for 30
constexpr std::size_t kOldModelId = 76;        // u16
constexpr std::size_t kOldModelText = 80;      // 12 characters, zero-padded
// Both: four channel records of 40 bytes, byte 0 channel number 1..16 (0
// unused), byte 1 frame rate (low 5 bits), byte 2 resolution code.
constexpr std::size_t kChannelRecords = 100;
constexpr std::size_t kChannelRecordSize = 40;
constexpr std::size_t kChannelRecordCount = 4;
constexpr std::size_t kModelTextSize = 12;
static_assert(kNewModelText + kModelTextSize <= kStreamHeaderSize);
static_assert(kChannelRecords + kChannelRecordCount * kChannelRecordSize <= kStreamHeaderSize);

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutText(uint8_t* p, const std::string& text) {
  std::memcpy(p, text.data(), std::min(text.size(), kModelTextSize));
}

void PutTime(uint8_t* p, const ClockTime& t) {
  p[0] = t.year;
  p[1] = t.month;
  p[2] = t.day;
  p[3] = t.hour;
  p[4] = t.minute;
  p[5] = t.second;
}

void PutChannelRecord(uint8_t* p, const ChannelRecord& r) {
  p[0] = r.number;
  p[1] = r.frame_rate;
  p[2] = r.resolution_code;
}

bool TakeModel(HeaderOptions& options, const DeviceModel& model) {
  options.model_id = model.model_id;
  options.model_text = std::string(model.model_text.substr(0, kModelTextSize));
  return true;
}

}  // namespace

bool SetModel(HeaderOptions& options, uint32_t model_code, uint32_t stream_type_code) {
  for (const auto& model : DeviceModels())
    if (model.model_code == model_code && model.stream_type_code == stream_type_code)
      return TakeModel(options, model);
  return false;
}

bool SetModel(HeaderOptions& options, uint32_t model_code) {
  for (const auto& model : DeviceModels())
    if (model.model_code == model_code) return TakeModel(options, model);
  return false;
}

bool SetModelRow(HeaderOptions& options, std::size_t row) {
  if (row >= kDeviceModelCount) return false;
  return TakeModel(options, DeviceModels()[row]);
}

std::array<uint8_t, kStreamHeaderSize> MakeStreamHeader(const HeaderOptions& o) {
  std::array<uint8_t, kStreamHeaderSize> h{};
  uint8_t* p = h.data();
  if (o.layout == HeaderLayout::kNew) {
    if (!o.channels.empty()) PutChannelRecord(p + kChannelRecords, o.channels.front());
    p[kNewFrameRateStep] = o.frame_rate_step;
    p[kNewVideoStandard] = o.pal ? '0' : '1';
    PutU16(p + kNewModelId, o.model_id);
    PutText(p + kNewModelText, o.model_text);
  } else {
    PutTime(p + kOldStartTime, o.start);
    PutTime(p + kOldEndTime, o.end);
    p[kOldVideoStandard] = o.pal ? 1 : 0;
    PutU16(p + kOldModelId, o.model_id);
    PutText(p + kOldModelText, o.model_text);
    for (std::size_t k = 0; k < o.channels.size() && k < kChannelRecordCount; ++k)
      PutChannelRecord(p + kChannelRecords + k * kChannelRecordSize, o.channels[k]);
  }
  return h;
}

}  // namespace mkstream
