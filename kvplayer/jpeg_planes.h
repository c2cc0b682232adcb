// The planes a snapshot is coded from: Y for every pixel, and one chroma
// plane of width x height/2 bytes whose row r holds, at byte 2c, the Cr of
// the pixel at row 2r + 1, column 2c and, at byte 2c + 1, the Cb of the
// pixel at row 2r, column 2c (point-sampled, no averaging). Input rows are
// bottom-up B, G, R; the planes are top-down. Full-range JFIF conversion of
// BT.601: Y = 0.299 R + 0.587 G + 0.114 B, Cb and Cr centred on 128, in
// doubles with the terms added in this order, truncated.
#pragma once

#include <cstdint>
#include <vector>

namespace kvplayer::jpeg {

struct Planes {
  int width = 0, height = 0;
  std::vector<uint8_t> y;       // width x height
  std::vector<uint8_t> chroma;  // width x height / 2
};

// `width` and `height` even, pixels of width x height x 3 bytes.
Planes BuildPlanes(const uint8_t* pixels, int width, int height);

uint8_t LumaOf(uint8_t r, uint8_t g, uint8_t b);
uint8_t CbOf(uint8_t r, uint8_t g, uint8_t b);
uint8_t CrOf(uint8_t r, uint8_t g, uint8_t b);

}  // namespace kvplayer::jpeg
