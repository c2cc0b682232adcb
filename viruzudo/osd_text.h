// The on-screen text of a display window: up to 50 bytes of text in ASCII
// and GB2312, kept as glyph records from the library's bitmap fonts, a
// position mode and a caller value; and the drawing of that text into a
// picture of any of the display's pixel forms.
//
// Only valid GB2312 pairs (lead byte 0xA1..0xF7, second byte 0xA1..0xFE)
// are looked up in the 16 x 16 font; any other byte from 0xA1 up draws a
// placeholder box, so nothing is read outside the fonts.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace viruzudo {

struct GlyphRecord {
  enum Kind { kAscii = 0, kHanzi = 1, kPlaceholder = 2 };
  int kind = kAscii;
  int offset = -1;   // in its font; -1 for a placeholder
  int width = 8;     // 8 or 16 pixels; 16 rows
  uint8_t bitmap[32] = {};  // 16 rows of width / 8 bytes
};

struct OsdState {
  bool enabled = false;
  int length = 0;         // bytes of text
  int position_mode = 0;  // 0..3
  int value = 0;          // the caller's value, 0..255
  std::vector<GlyphRecord> glyphs;
};

// Where a picture's luma can be read and text pixels written.
class TextSurface {
 public:
  virtual ~TextSurface() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int Luma(int x, int y) const = 0;  // 0..255, picture rows top-down
  virtual void Put(int x, int y, bool light) = 0;
};

class OsdText {
 public:
  static constexpr int kMaxBytes = 50;
  static constexpr int kLightLuma = 0xF0;
  static constexpr int kDarkLuma = 0x10;

  // enable 0 clears the text (0). Otherwise the text must be given, at most
  // 50 bytes, value below 256 and position mode 0..3, else 0x80060000.
  int32_t Set(int enable, const unsigned char* text, int position_mode, int value);
  OsdState Get() const;
  // Whether there is text to draw (without copying it).
  bool Shown() const;

  // Top-left corner of the text in picture pixels: modes 0 (5, 5),
  // 1 (width - 2.6 L, 5), 2 (5, height / 2 - 20), 3 (width - 2.6 L,
  // height / 2 - 20), L the text's length in bytes; text that would run past
  // the right edge is moved left to end 5 pixels before it.
  static std::pair<int, int> Origin(const OsdState& state, int width, int height);
  // Draws the glyphs' set pixels: light over a dark background, dark over a
  // light one, judged per character with hysteresis (a light choice stays
  // until the background luma exceeds 0xA0, a dark one until it falls below
  // 0x60). Pixels outside the picture are skipped.
  static void Draw(const OsdState& state, TextSurface& surface);

  static std::vector<GlyphRecord> Parse(const unsigned char* text, int length);

 private:
  mutable std::mutex lock_;
  OsdState state_;
};

}  // namespace viruzudo
