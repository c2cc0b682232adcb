// PictureScaler: converts one player picture, in any form a video sink is
// handed, to 32-bit pixels (bytes B, G, R, X) of a given size, into memory
// the caller owns. Planar pictures are read straight from their planes: the
// luma and both chroma planes are scaled to the target size (4:4:4) by our
// own plane scaler, a band of rows at a time, and each band is turned into
// pixels while it is still in cache. Packed ones are scaled from their
// pixels by libswscale. The filters, the conversion context and the bands
// are kept and reused while the source and target stay the same. No GUI
// toolkit here, so any window that shows video can use it.
#pragma once

#include <cstdint>
#include <vector>

#include "display/video_sink.h"
#include "ui/plane_scaler.h"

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

  SwsContext* context_ = nullptr;  // packed source to target
  PlaneScaler luma_, chroma_;      // planar: the chroma scaler serves both chroma planes
  std::vector<uint8_t> bands_;     // one band of the scaled 4:4:4 planes, Y then U then V
};

}  // namespace palomer::ui
