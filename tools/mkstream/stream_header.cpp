// The 512-byte stream header a device writes in front of a recording, in the
// old or the new layout.
#include <algorithm>
#include <cstring>

#include "mkstream.h"
#include "viruzudo/device_model_table.h"
#include "viruzudo/stream_header_layout.h"

namespace mkstream {
namespace {

using namespace viruzudo::header_layout;
constexpr std::size_t kModelTextSize = viruzudo::kModelTextLength;
static_assert(kSize == kStreamHeaderSize);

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

bool TakeRow(HeaderOptions& options, const viruzudo::DeviceModelRow& row) {
  options.model_id = static_cast<uint16_t>(row.model_id);
  options.model_text.assign(row.model_text, strnlen(row.model_text, sizeof(row.model_text)));
  return true;
}

}  // namespace

bool SetModel(HeaderOptions& options, uint32_t model_code, uint32_t stream_type_code) {
  for (const auto& row : viruzudo::DeviceModelTable())
    if (row.model_code == model_code && row.stream_type_code == stream_type_code) return TakeRow(options, row);
  return false;
}

bool SetModel(HeaderOptions& options, uint32_t model_code) {
  for (const auto& row : viruzudo::DeviceModelTable())
    if (row.model_code == model_code) return TakeRow(options, row);
  return false;
}

bool SetModelRow(HeaderOptions& options, std::size_t row) {
  if (row >= viruzudo::kDeviceModelRowCount) return false;
  return TakeRow(options, viruzudo::DeviceModelTable()[row]);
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
