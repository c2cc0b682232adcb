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

// No device has more channels than three digits name.
constexpr int kMostChannelDigits = 3;

// How many decimal digits `text` begins with; 0 when none or more than a
// channel number has.
int LeadingChannelDigits(const char* text, int length) {
  int digits = 0;
  while (digits < length && text[digits] >= '0' && text[digits] <= '9')
    if (++digits > kMostChannelDigits) return 0;
  return digits;
}

// The longest alarm name and state a whole alarm text carries.
constexpr int kMostNameChars = 32;
constexpr int kMostStateChars = 16;

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// How many word characters `text` holds from `at`, or 0 when there are
// none or more than `most`.
int WordAt(const char* text, int length, int at, int most) {
  int n = 0;
  while (at + n < length && IsWordChar(text[at + n]))
    if (++n > most) return 0;
  return n;
}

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

bool IsAlarmText(int type, const char* text, int length) {
  if ((type != kCameraMotionMessage && type != kCameraInputMessage) || !text || length <= 0) return false;
  // A text may arrive with its terminating zero bytes.
  while (length > 0 && text[length - 1] == '\0') --length;
  const int digits = LeadingChannelDigits(text, length);
  if (digits == 0 || digits == length || text[digits] != '-') return false;
  const int name = WordAt(text, length, digits + 1, kMostNameChars);
  const int bar = digits + 1 + name;
  if (name == 0 || bar >= length || text[bar] != '|') return false;
  const int state = WordAt(text, length, bar + 1, kMostStateChars);
  return state > 0 && bar + 1 + state == length;
}

int AlarmTextChannel(const char* text, int length, int channel_count) {
  if (!text || length <= 0 || channel_count <= 0) return 0;
  const int digits = LeadingChannelDigits(text, length);
  if (digits == 0 || digits == length || text[digits] != '-') return 0;
  int channel = 0;
  for (int i = 0; i < digits; ++i) channel = channel * 10 + (text[i] - '0');
  return channel >= 1 && channel <= channel_count ? channel : 0;
}

}  // namespace palomer::devices
