#include "core/side_panel/side_page_background.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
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

void SidePageBackgroundCache::SetPicture(const QImage& picture) {
  picture_ = picture;
  cache_ = QPixmap();
}

void SidePageBackgroundCache::Paint(QWidget* page) {
  const QScreen* s = QGuiApplication::primaryScreen();
  const QSize screen = s ? s->geometry().size() : QSize(1024, 768);
  if (screen.width() >= 1024 && screen.height() >= 768 && screen != cache_screen_) {
    cache_screen_ = screen;
    cache_ = QPixmap();
  }
  if (cache_.isNull() || cache_.size() != page->size()) {
    const QImage composed = ComposeSidePageBackground(picture_, page->size(), cache_screen_.height());
    if (composed.isNull()) {
      cache_ = QPixmap(page->size());
      cache_.fill(QColor(37, 43, 52));
    } else {
      cache_ = QPixmap::fromImage(composed);
    }
  }
  QPainter p(page);
  p.drawPixmap(0, 0, cache_);
}

}  // namespace palomer
