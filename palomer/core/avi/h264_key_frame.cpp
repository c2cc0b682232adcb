#include "avi/h264_key_frame.h"

namespace palomer::core::avi {
namespace {

constexpr uint8_t kNalSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSequenceParameters = 7;

}  // namespace

bool IsH264KeyFrame(const uint8_t* data, size_t length) {
  if (data == nullptr) return false;
  bool parameters = false;
  for (size_t i = 0; i + 3 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const uint8_t type = data[i + 3] & 0x1F;
    if (type == kNalSequenceParameters) parameters = true;
    if (type >= kNalSlice && type <= kNalIdrSlice) return type == kNalIdrSlice || parameters;
    i += 2;
  }
  return parameters;
}

}  // namespace palomer::core::avi
