/*
 * Turns a byte string into glyph bitmaps and paints them over a picture. Set checks its input and
 * replaces the state under the lock with the glyphs already parsed, and Get hands out a copy.
 * Origin and Draw work only on the state passed to them and take no lock, so a Set meanwhile does
 * not alter the text being drawn.
 */
#include "viruzudo/osd_text.h"

#include <algorithm>
#include <cstring>

#include "viruzudo/bitmap_fonts.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {
namespace {

constexpr int kMargin = 5;
constexpr int kRows = 16;

GlyphRecord Placeholder(int width) {
  GlyphRecord g;
  g.kind = GlyphRecord::kPlaceholder;
  g.width = width;
  const int bytes = width / 8;
  // A hollow box, one pixel in from the cell's edges.
  for (int row = 1; row < kRows - 1; ++row) {
    uint8_t* r = g.bitmap + row * bytes;
    if (row == 1 || row == kRows - 2) {
      std::memset(r, 0xFF, static_cast<std::size_t>(bytes));
      // Clearing the outermost bits leaves 0x7E for an 8-pixel row and 0x7F 0xFE for a 16-pixel
      // one.
      r[0] &= 0x7F;
      r[bytes - 1] &= 0xFE;
    } else {
      r[0] |= 0x40;
      r[bytes - 1] |= 0x02;
    }
  }
  return g;
}

bool IsLeadByte(unsigned b) { return b >= 0xA1 && b <= 0xF7; }
bool IsTrailByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

std::vector<GlyphRecord> OsdText::Parse(const unsigned char* text, int length) {
  std::vector<GlyphRecord> glyphs;
  for (int i = 0; i < length; ++i) {
    const unsigned b1 = text[i];
    if (b1 > 160) {
      const bool has_second = i + 1 < length && IsTrailByte(text[i + 1]);
      if (!has_second) {
        // Only the first byte is consumed, so the next is parsed on its own: 0xC4 0x41 gives a
        // narrow box and then the letter A.
        glyphs.push_back(Placeholder(8));
        continue;
      }
      const unsigned b2 = text[++i];
      if (!IsLeadByte(b1)) {
        glyphs.push_back(Placeholder(16));
        continue;
      }
      GlyphRecord g;
      g.kind = GlyphRecord::kHanzi;
      g.width = 16;
      // With 94 characters per row, the pair 0xA1 0xA1 gives 161 * 94 + 161 - 15295 = 0, the start
      // of the font, and each glyph takes 32 bytes.
      g.offset = static_cast<int>((b1 * kHanziPerRow + b2) - 15295) * 32;
      std::memcpy(g.bitmap, kHanziFontData + g.offset, 32);
      glyphs.push_back(g);
    } else {
      GlyphRecord g;
      g.kind = GlyphRecord::kAscii;
      g.offset = static_cast<int>(b1) * 16;
      std::memcpy(g.bitmap, kAsciiFontData + g.offset, 16);
      glyphs.push_back(g);
    }
  }
  return glyphs;
}

int32_t OsdText::Set(int enable, const unsigned char* text, int position_mode, int value) {
  std::lock_guard<std::mutex> lock(lock_);
  if (enable == 0) {
    state_ = OsdState{};
    return kOk;
  }
  // Rejected input returns before the state is touched, so the previous text stays up.
  if (!text || value < 0 || value > 255 || position_mode < 0 || position_mode > 3) return kBadArgument;
  // Looking one byte past the limit tells a 50-byte text from a longer one without scanning
  // further.
  const auto length = static_cast<int>(strnlen(reinterpret_cast<const char*>(text), kMaxBytes + 1));
  if (length > kMaxBytes) return kBadArgument;
  state_ = OsdState{};
  state_.length = length;
  state_.value = value;
  state_.position_mode = position_mode;
  state_.enabled = true;
  state_.glyphs = Parse(text, length);
  return kOk;
}

bool OsdText::Shown() const {
  std::lock_guard<std::mutex> lock(lock_);
  return state_.enabled && !state_.glyphs.empty();
}

OsdState OsdText::Get() const {
  std::lock_guard<std::mutex> lock(lock_);
  return state_;
}

std::pair<int, int> OsdText::Origin(const OsdState& state, int width, int height) {
  const int right = width - state.length * 26 / 10;
  const int middle = height / 2 - 20;
  int x = kMargin, y = kMargin;
  switch (state.position_mode) {
    case 1: x = right; break;
    case 2: y = middle; break;
    case 3: x = right, y = middle; break;
    default: break;
  }
  int text_width = 0;
  for (const auto& g : state.glyphs) text_width += g.width;
  // For 20 ASCII bytes in a 704-pixel picture, mode 1 gives x = 704 - 52 = 652; the 160-pixel text
  // would pass 699, so x becomes 539. Text wider than the picture starts at 0.
  if (x + text_width > width - kMargin) x = std::max(0, width - kMargin - text_width);
  return {x, y};
}

void OsdText::Draw(const OsdState& state, TextSurface& surface) {
  if (!state.enabled || state.glyphs.empty()) return;
  const int w = surface.width(), h = surface.height();
  auto [x0, y0] = Origin(state, w, h);
  bool light = true, chosen = false;
  for (const auto& g : state.glyphs) {
    const int bytes = g.width / 8;
    // The background under this character's cell.
    long sum = 0, n = 0;
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < g.width; ++col) {
        const int x = x0 + col, y = y0 + row;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        sum += surface.Luma(x, y);
        ++n;
      }
    // A cell wholly outside the picture has no background to judge and keeps the previous choice.
    if (n > 0) {
      const long background = sum / n;
      // The first judged cell splits at 0x80, later ones only switch past the outer limits:
      // backgrounds of 100, 150, 170 and 100 give light, light, dark, dark.
      if (!chosen) light = background < 0x80;
      else if (light && background > 0xA0) light = false;
      else if (!light && background < 0x60) light = true;
      chosen = true;
    }
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < g.width; ++col) {
        // The leftmost pixel is the high bit: column 10 tests 0x20 in the row's second byte.
        if (!(g.bitmap[row * bytes + col / 8] & (0x80 >> (col % 8)))) continue;
        const int x = x0 + col, y = y0 + row;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        surface.Put(x, y, light);
      }
    x0 += g.width;
  }
}

}  // namespace viruzudo
