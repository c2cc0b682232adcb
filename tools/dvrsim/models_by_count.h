// The models the dvrsim program reports for a channel count: the type and
// sub-type of its answer to the device command, the codes of its stream
// header and the model number of its device information (decimal text).
#pragma once

#include <cstdint>
#include <span>

namespace dvrsim {

struct ModelOfCount {
  int channels;
  std::uint8_t type;
  std::uint8_t sub_type;
  std::uint32_t model_code;
  std::uint32_t stream_type;
  const char* model_number;
};

std::span<const ModelOfCount> ModelsByCount();
// The model of `channels`, or null when no model has that many.
const ModelOfCount* ModelOfChannels(int channels);

}  // namespace dvrsim
