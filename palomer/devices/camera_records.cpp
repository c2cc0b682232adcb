#include "devices/camera_records.h"

#include <cstdlib>
#include <cstring>

namespace palomer::devices {
namespace {

constexpr std::size_t kSubtypeOffset = 36;
constexpr std::size_t kSubtypeSize = 32;
constexpr std::size_t kChannelsOffset = 368;
constexpr std::size_t kRightsOffset = 74;
constexpr std::uint32_t kSubtypeNvr = 0x16180009;
constexpr std::uint32_t kSubtypeNvrOrCamera = 0x16180004;
constexpr std::uint32_t kFirstRight = 0x10;

}  // namespace

std::int32_t CameraChannelCountOf(const unsigned char* info, std::size_t size) {
  if (!info || size < kCameraDeviceInfoSize) return -1;
  const unsigned char* p = info + kChannelsOffset;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t CameraKindOf(const unsigned char* info, std::int32_t channel_count) {
  if (!info) return kCameraKindCamera;
  char text[kSubtypeSize + 1] = {};
  std::memcpy(text, info + kSubtypeOffset, kSubtypeSize);
  const auto subtype = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  if (subtype == kSubtypeNvr) return kCameraKindNvr;
  if (subtype == kSubtypeNvrOrCamera && channel_count >= 2 && channel_count <= 16) return kCameraKindNvr;
  return kCameraKindCamera;
}

std::uint32_t CameraRightsOf(const unsigned char* record) {
  if (!record) return 0;
  std::uint32_t rights = 0;
  for (std::size_t i = 0; i < 5; ++i)
    if (record[kRightsOffset + i] == 1) rights |= kFirstRight << i;
  return rights;
}

bool IsAlarmText(const char* text, int length) {
  if (!text || length <= 0) return false;
  const auto n = static_cast<std::size_t>(length);
  const char* dash = static_cast<const char*>(std::memchr(text, '-', n));
  if (!dash) return false;
  const auto after = static_cast<std::size_t>(dash - text) + 1;
  return after < n && std::memchr(dash + 1, '|', n - after) != nullptr;
}

int AlarmTextChannel(const char* text, int length, int channel_count) {
  if (!text || length <= 0 || channel_count <= 0) return 0;
  int channel = 0;
  int digits = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '-') return digits > 0 && channel >= 1 && channel <= channel_count ? channel : 0;
    if (c < '0' || c > '9') return 0;
    // Past any channel a device has: no number that could overflow is kept.
    if (++digits > 3) return 0;
    channel = channel * 10 + (c - '0');
  }
  return 0;
}

}  // namespace palomer::devices
