// The background of a side-panel page, built from its 173 x 574 page
// picture for the page's client size: rows 0-549 at the top as they are,
// rows 550-561 stretched over the client width from row 550 down (over a
// height of screen height - 194), and the last 12 rows at the bottom.
// The pages cache it and rebuild it when the screen size changes.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

class QWidget;

namespace palomer {

inline constexpr int kSidePageTopRows = 550;
inline constexpr int kSidePageMiddleRows = 12;
inline constexpr int kSidePageBottomRows = 12;

// A null picture gives a null image.
QImage ComposeSidePageBackground(const QImage& picture, QSize client, int screen_height);

// A page's background, composed once for the page's size and the screen's
// and again when either changes; the page calls Paint from its paint event.
class SidePageBackgroundCache {
 public:
  void SetPicture(const QImage& picture);
  void Paint(QWidget* page);

 private:
  QImage picture_;
  QPixmap cache_;
  QSize cache_screen_{1024, 768};
};

}  // namespace palomer
