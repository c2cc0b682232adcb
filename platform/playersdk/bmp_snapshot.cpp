#include "playersdk/bmp_snapshot.h"

#include <algorithm>
#include <cstring>

#include "kvplayer_sdk.h"
#include "playersdk/picture_converter.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace playersdk {
namespace {

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

void SnapshotSize(int width, int height, int* out_width, int* out_height) {
  if (width <= kSnapshotMaxWidth && height <= kSnapshotMaxHeight) {
    *out_width = width;
    *out_height = height;
    return;
  }
  // The larger reduction of the two sides, then down to multiples of 4.
  const int64_t w = width, h = height;
  int64_t tw, th;
  if (w * kSnapshotMaxHeight >= h * kSnapshotMaxWidth) {
    tw = kSnapshotMaxWidth;
    th = h * kSnapshotMaxWidth / w;
  } else {
    th = kSnapshotMaxHeight;
    tw = w * kSnapshotMaxHeight / h;
  }
  *out_width = static_cast<int>(std::max<int64_t>(4, tw / 4 * 4));
  *out_height = static_cast<int>(std::max<int64_t>(4, th / 4 * 4));
}

int32_t WriteBmp(const AVFrame* frame, unsigned char* buffer, uint32_t* size) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return QZ_PLAYER_E_NO_PICTURE;
  int w = 0, h = 0;
  SnapshotSize(frame->width, frame->height, &w, &h);
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t pixels = row * static_cast<uint32_t>(h);
  const uint32_t total = kBmpHeadersSize + pixels;
  if (*size < total) {
    *size = total;
    return QZ_PLAYER_E_BUFFER_SMALL;
  }
  std::memset(buffer, 0, total);
  buffer[0] = 'B';
  buffer[1] = 'M';
  Put32(buffer + 2, total);
  Put32(buffer + 10, kBmpHeadersSize);
  Put32(buffer + 14, 40);
  Put32(buffer + 18, static_cast<uint32_t>(w));
  Put32(buffer + 22, static_cast<uint32_t>(h));
  Put16(buffer + 26, 1);
  Put16(buffer + 28, 24);
  Put32(buffer + 34, pixels);
  PictureConverter converter;
  if (!converter.ToBgrBottomUp(frame, w, h, buffer + kBmpHeadersSize, static_cast<int>(row))) {
    std::memset(buffer, 0, total);
    return QZ_PLAYER_E_NO_MEMORY;
  }
  *size = total;
  return QZ_PLAYER_OK;
}

}  // namespace playersdk
