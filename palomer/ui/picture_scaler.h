// PictureScaler: converts one player picture, in any form a video sink is
// handed, to 32-bit pixels (bytes B, G, R, X) of a given size, into memory
// the caller owns. Planar pictures are read straight from their planes and
// scaled as full-size planes (4:4:4) to the target size, into planes kept
// for the purpose, then turned into pixels at that size, which costs less
// than scaling the pixels; packed ones are scaled from their pixels. The conversion
// contexts and planes are kept and reused while the source and target stay
// the same. No GUI toolkit here, so any window that shows video can use it.
#pragma once

#include <cstdint>
#include <vector>

#include "display/video_sink.h"

struct SwsContext;

namespace palomer::ui {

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
  bool PlanesToBgrx(const platform::display::Picture& picture, uint8_t* target, std::ptrdiff_t stride, int width,
                    int height);

  SwsContext* context_ = nullptr;     // source to target (packed) or to target-sized planes (planar)
  std::vector<uint8_t> planes_;       // the scaled 4:4:4 planes, Y then U then V, rows 64-byte aligned
};

}  // namespace palomer::ui
