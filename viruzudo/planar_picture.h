// A decoded picture as the display and snapshot code take it: planar YUV
// 4:2:0, each plane with its own row stride; chroma planes hold
// (width + 1) / 2 by (height + 1) / 2 samples.
#pragma once

#include <cstdint>

namespace viruzudo {

struct PlanarPicture {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int y_stride = 0;
  int uv_stride = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return !y || !u || !v || width <= 0 || height <= 0; }
  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
};

}  // namespace viruzudo
