// A video sink: where a player's pictures go. The program registers one per
// video window it shows (a widget, an off-screen surface, a recorder of
// frames in tests) and hands the media library the handle it got back as the
// window. The library converts each picture into a form the sink takes and
// presents it on the player's thread; the sink copies what it needs before
// Present returns. A sink that takes planar pictures gets the decoded planes
// themselves and converts them once, straight to the size and form it shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::display {

// What a sink can take, by which the display picks its mode.
inline constexpr unsigned kTakesYuy2 = 0x100;   // packed YUY2, scaled by the sink
inline constexpr unsigned kTakesRgb565 = 0x40;  // 16-bit 5-6-5 pixels
// Planar 4:2:0 pictures (no packed pixels), converted and scaled by the sink.
// Taken together with kTakesYuy2: the sink still gets YUY2 when the program
// asked to draw over the packed pixels.
inline constexpr unsigned kTakesYuv420 = 0x200;
// With neither: 24-bit pixels (bytes B, G, R), rows bottom-up.

enum class PixelFormat : int { kYuy2 = 1, kRgb565 = 2, kBgr24BottomUp = 3, kYuv420 = 4 };

struct Picture {
  PixelFormat format = PixelFormat::kBgr24BottomUp;
  int width = 0;
  int height = 0;
  // The pixels to show, `stride` bytes from one row in memory to the next.
  // For kBgr24BottomUp the first row in memory is the bottom picture row.
  // For kYuv420 there are no packed pixels (null): the planes are the picture.
  uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;
  // The decoded picture underneath (planar 4:2:0; for kYuv420 with the
  // on-screen text drawn in, else without).
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int y_stride = 0;
  int uv_stride = 0;
  // Sample aspect ratio: shown at width x aspect_num / aspect_den by height,
  // the picture keeps its shape.
  int aspect_num = 1;
  int aspect_den = 1;
  // The same picture as the one this sink was handed last, unchanged (a
  // paused player showing its picture again): a sink that still shows it at
  // the same size need not convert it again.
  bool repeated = false;
};

// Bytes of one row of pixels of each form, without padding.
inline std::size_t RowBytes(PixelFormat format, int width) {
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  switch (format) {
    case PixelFormat::kYuy2: return 2 * (w + (w & 1));
    case PixelFormat::kRgb565: return 2 * w;
    case PixelFormat::kBgr24BottomUp: return 3 * w;
    case PixelFormat::kYuv420: return 0;
  }
  return 0;
}

class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual unsigned Capabilities() const = 0;
  virtual void Present(const Picture& picture) = 0;
  // The window should show black (its player stopped or changed size).
  virtual void Clear() {}
};

}  // namespace platform::display
