// The main window's frame, composed once per screen size from parts of the
// 1024 x 768 skin picture: top bar, edges, bottom bar and right panel,
// stretched where the screen is larger than the skin. The video area in the
// middle is left unpainted (black).
#pragma once

#include <QImage>
#include <QRect>
#include <vector>

namespace palomer {

struct SkinPiece {
  QRect destination;
  QRect source;  // same size as the destination unless stretched
};

// The pieces in the order they are copied, for a W x H window.
std::vector<SkinPiece> SkinPieces(int width, int height);
// The composed frame; a null skin gives a null image.
QImage ComposeSkinBackground(const QImage& skin, int width, int height);

}  // namespace palomer
