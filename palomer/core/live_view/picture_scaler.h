// PictureScaler: converts one player picture, in any form a video sink is
// handed, to 32-bit pixels (bytes B, G, R, X) of a given size in one pass,
// into memory the caller owns. Planar pictures are read straight from their
// planes; packed ones from their pixels. The conversion context is kept and
// reused while the source and target stay the same. No GUI toolkit here, so
// any window that shows video can use it.
#pragma once

#include <cstdint>

#include "display/video_sink.h"

struct SwsContext;

namespace palomer {

class PictureScaler {
 public:
  PictureScaler() = default;
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Writes `picture` scaled to `width` x `height` at `target` (`stride`
  // bytes per row, at least 4 * width). False when the picture is
  // incomplete, smaller than 2 x 2, or cannot be converted.
  bool ToBgrx(const platform::display::Picture& picture, uint8_t* target, std::ptrdiff_t stride, int width,
              int height);

 private:
  SwsContext* context_ = nullptr;
};

}  // namespace palomer
