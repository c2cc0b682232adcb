// Turns a decoded picture into what a video sink takes (YUY2, 5-6-5 or
// 24-bit bottom-up pixels, with the 4:2:0 planes underneath) and into the
// 24-bit pixels of a snapshot, through libswscale. One converter per player
// thread; the buffers are reused from picture to picture.
#pragma once

#include <cstdint>
#include <vector>

#include "display/video_sink.h"

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace playersdk {

class PictureConverter {
 public:
  ~PictureConverter();
  // A picture for a sink with these capabilities; false when the conversion
  // failed. Valid until the next call.
  bool ForSink(const AVFrame* frame, unsigned capabilities, platform::display::Picture* picture);
  // 24-bit B, G, R pixels of `frame` scaled to width x height, rows
  // bottom-up, `stride` bytes apart, written to `out`.
  bool ToBgrBottomUp(const AVFrame* frame, int width, int height, uint8_t* out, int stride);

 private:
  bool Convert(SwsContext** context, const AVFrame* frame, int width, int height, int format, uint8_t* const dst[4],
               const int dst_stride[4]);
  SwsContext* planes_context_ = nullptr;
  SwsContext* pixels_context_ = nullptr;
  SwsContext* snapshot_context_ = nullptr;
  std::vector<uint8_t> planes_;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> scratch_;
};

}  // namespace playersdk
