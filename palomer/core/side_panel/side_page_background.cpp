#include "core/side_panel/side_page_background.h"

#include <QPainter>
#include <algorithm>

namespace palomer {

QImage ComposeSidePageBackground(const QImage& picture, QSize client, int screen_height) {
  if (picture.isNull() || client.isEmpty()) return {};
  QImage out(client, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  const int top = std::min(kSidePageTopRows, picture.height());
  p.drawImage(QRect(0, 0, picture.width(), top), picture, QRect(0, 0, picture.width(), top));
  if (picture.height() >= kSidePageTopRows + kSidePageMiddleRows) {
    const QRect middle(0, kSidePageTopRows, picture.width(), kSidePageMiddleRows);
    p.drawImage(QRect(0, kSidePageTopRows, client.width(), screen_height - 194), picture, middle);
  }
  if (picture.height() >= kSidePageBottomRows) {
    const QRect bottom(0, picture.height() - kSidePageBottomRows, picture.width(), kSidePageBottomRows);
    p.drawImage(QRect(0, client.height() - kSidePageBottomRows, picture.width(), kSidePageBottomRows), picture,
                bottom);
  }
  return out;
}

}  // namespace palomer
