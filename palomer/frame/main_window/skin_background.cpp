/*
 * Builds the frame by cutting the skin into pieces and painting them, in list order, onto a black
 * image of the window's size. One function works out the rectangles; the other skips, clips or
 * scales each as it draws.
 */
#include "frame/main_window/skin_background.h"

#include <QPainter>

namespace palomer {

// Extra width and height go into filler pieces. At 1280 x 1024 the top bar's filler is 256 wide
// from x 827 and ends at 1083, where the right panel begins (w - 197).
std::vector<SkinPiece> SkinPieces(int w, int h) {
  // A plain copy takes the destination's size from the source point.
  auto copy = [](int x, int y, int cw, int ch, int sx, int sy) {
    return SkinPiece{QRect(x, y, cw, ch), QRect(sx, sy, cw, ch)};
  };
  auto stretch = [](int x, int y, int cw, int ch, QRect source) { return SkinPiece{QRect(x, y, cw, ch), source}; };
  return {
      copy(0, 0, 8, 59, 0, 0),
      copy(8, 0, 819, 59, 8, 0),
      stretch(827, 0, w - 1024, 59, QRect(8, 0, 6, 59)),
      copy(0, 59, 8, 588, 0, 59),
      copy(0, 647, 8, h - 768, 0, 59),
      copy(0, h - 121, 8, 121, 0, 647),
      copy(8, h - 121, 819, 8, 8, 647),
      copy(827, h - 121, w - 1024, 8, 8, 647),
      copy(w - 197, 0, 197, 644, 827, 0),
      stretch(w - 197, 644, 197, h - 768, QRect(827, 633, 197, 12)),
      copy(w - 197, h - 124, 197, 11, 827, 644),
      copy(8, h - 113, 1016, 121, 8, 655),
      stretch(1024, h - 113, w - 1024, 121, QRect(832, 655, 180, 121)),
  };
}

QImage ComposeSkinBackground(const QImage& skin, int w, int h) {
  if (skin.isNull() || w <= 0 || h <= 0) return QImage();
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  for (const SkinPiece& piece : SkinPieces(w, h)) {
    // At 1024 x 768 the fillers come out 0 wide or high; a smaller window makes them negative.
    if (piece.destination.width() <= 0 || piece.destination.height() <= 0) continue;
    // Parts of the source outside the skin stay black, as a plain copy leaves them.
    const QRect source = piece.source.intersected(skin.rect());
    if (source.isEmpty()) continue;
    // The unclipped sizes are compared, so a copy cut at the skin's edge is shortened, not scaled.
    if (piece.source.size() == piece.destination.size()) {
      p.drawImage(piece.destination.topLeft() + (source.topLeft() - piece.source.topLeft()), skin, source);
    } else {
      p.drawImage(piece.destination, skin, piece.source);
    }
  }
  return out;
}

}  // namespace palomer
