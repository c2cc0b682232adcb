#include "core/live_view/dlg_capture.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

CDlgCapture::CDlgCapture(QWidget* owner) : QDialog(owner) {
  setModal(true);
  setWindowTitle(QStringLiteral("Dialog"));
  resize(kOuterWidth, kOuterHeight);
}

void CDlgCapture::SetPath(const QString& path) {
  path_ = path;
  setWindowTitle(path);
}

void CDlgCapture::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The outer size is 352 x 288: the frame's share comes off the client area.
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
  const QRect around = parentWidget() ? parentWidget()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
  if (!around.isEmpty()) move(around.center() - QPoint(kOuterWidth / 2, kOuterHeight / 2));
}

void CDlgCapture::paintEvent(QPaintEvent*) {
  // The file is read again at every paint, as it stands on disk now.
  const QImage picture(path_);
  if (picture.isNull()) return;
  QPainter p(this);
  p.drawImage(rect(), picture);
}
