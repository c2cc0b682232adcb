/*
 * Turns the bytes of a stream header into a model row, a frame interval, a channel mask and times.
 * The Find functions tell the layout by searching the model table, and the Read functions pick the
 * fields at that layout's offsets. No function here takes a length, so the caller must hold all
 * 512 bytes.
 */
#include "viruzudo/recording/stream_header.h"

#include <algorithm>
#include <cstring>

#include "viruzudo/recording/device_models.h"
#include "viruzudo/recording/stream_chunk.h"
#include "viruzudo/recording/stream_header_layout.h"

namespace viruzudo {
namespace {

using namespace header_layout;
static_assert(kSize == kStreamHeaderSize);

constexpr int kInterval25[6] = {40, 80, 160, 320, 640, 1280};
constexpr int kInterval30[6] = {33, 67, 133, 267, 533, 1067};

bool SameText(const DeviceModelRow& row, const uint8_t* text) {
  return std::memcmp(row.model_text, text, kModelTextLength) == 0;
}

}  // namespace

const DeviceModelRow* FindNewLayoutModel(const uint8_t* h) {
  const uint16_t id = ReadU16(h + kNewModelId);
  for (const auto& row : DeviceModelTable())
    if (row.model_id == id && SameText(row, h + kNewModelText)) return &row;
  return nullptr;
}

const DeviceModelRow* FindOldLayoutModel(const uint8_t* h) {
  const uint16_t id = ReadU16(h + kOldModelId);
  // Either match is enough, so table order decides when the id fits one row and the text another.
  for (const auto& row : DeviceModelTable())
    if (row.model_id == id || SameText(row, h + kOldModelText)) return &row;
  return nullptr;
}

int FrameIntervalForStep(int step, bool family25, int current) {
  if (step < 0 || step > 5) return current;
  return family25 ? kInterval25[step] : kInterval30[step];
}

NewLayoutFields ReadNewLayout(const uint8_t* h) {
  return {h[kNewFrameRateStep], h[kNewVideoStandard] == '0'};
}

OldLayoutFields ReadOldLayout(const uint8_t* h) {
  OldLayoutFields f{};
  f.frame_rate_value = 1;
  for (std::size_t k = 0; k < kChannelRecordCount; ++k) {
    const uint8_t* record = h + kChannelRecords + k * kChannelRecordSize;
    if (record[0] < 1 || record[0] > 16) continue;
    // Channel 1 sets bit 0 and channel 16 bit 15, so records for channels 1 and 3 give 0x0005.
    f.channel_mask = static_cast<uint16_t>(f.channel_mask | (1u << (record[0] - 1)));
    f.frame_rate_value = record[1] & 0x1F;
  }
  f.family25 = h[kOldVideoStandard] != 0;
  std::copy_n(h + kOldStartTime, 6, f.start.begin());
  std::copy_n(h + kOldEndTime, 6, f.end.begin());
  f.start[1] = std::clamp<uint8_t>(f.start[1], 1, 12);
  f.start[3] = std::min<uint8_t>(f.start[3], 23);
  f.start[4] = std::min<uint8_t>(f.start[4], 60);
  f.start[5] = std::min<uint8_t>(f.start[5], 60);
  return f;
}

int OldLayoutFrameInterval(uint32_t model_code, const OldLayoutFields& f) {
  // The rate value has two meanings, chosen by model. As frames per second, 30 gives 1000 / 30 =
  // 33 ms, and 0 is replaced before the division. As a step, 2 gives 160 ms in the 25-frame
  // family, and a step above 5 gives the default.
  if (OldHeaderGivesFramesPerSecond(model_code)) return 1000 / (f.frame_rate_value == 0 ? 25 : f.frame_rate_value);
  return FrameIntervalForStep(f.frame_rate_value, f.family25, kDefaultFrameInterval);
}

}  // namespace viruzudo
