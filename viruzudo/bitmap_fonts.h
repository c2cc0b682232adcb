// The media library's two bitmap fonts, made at build time from GNU Unifont:
// the 8 x 16 font of 256 glyphs (one byte per row, glyph b at b * 16) and the
// 16 x 16 GB2312 font (two bytes per row, 94 characters per table row from
// the pair 0xA1 0xA1). Bits run from the left pixel (0x80) to the right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viruzudo {

inline constexpr std::size_t kAsciiFontBytes = 4096;
inline constexpr std::size_t kHanziFontBytes = 267616;
inline constexpr int kHanziPerRow = 94;
inline constexpr int kHanziGlyphs = static_cast<int>(kHanziFontBytes / 32);

extern const unsigned char kAsciiFontData[kAsciiFontBytes];
extern const unsigned char kHanziFontData[kHanziFontBytes];

}  // namespace viruzudo
