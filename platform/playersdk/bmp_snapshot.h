// A decoded picture as a BMP file image: "BM", the pixels at 54 after a
// 40-byte header, 24 bits, rows bottom-up and padded to 4 bytes. A picture
// larger than 1920 x 1280 is scaled down to fit, keeping its shape, with
// sides that are multiples of 4.
#pragma once

#include <cstdint>

extern "C" {
struct AVFrame;
}

namespace playersdk {

inline constexpr int kSnapshotMaxWidth = 1920;
inline constexpr int kSnapshotMaxHeight = 1280;
inline constexpr uint32_t kBmpHeadersSize = 54;

// The size a picture is saved at.
void SnapshotSize(int width, int height, int* out_width, int* out_height);
// Writes the image when it fits *size bytes; *size becomes the image's size.
// QZ_PLAYER_E_BUFFER_SMALL (nothing written) when it does not fit.
int32_t WriteBmp(const AVFrame* frame, unsigned char* buffer, uint32_t* size);

}  // namespace playersdk
