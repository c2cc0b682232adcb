/*
 * Renders widgets to images, probes their pixels and feeds them input for the controls' tests.
 * Rendered pictures share the ARGB32 format, so tests can compare them whole or pixel by pixel.
 * Input events are built by hand and sent synchronously to the given widget, so a handler has
 * finished when the helper returns, while anything it posted waits for Settle. Test pictures go as
 * PNG bytes into the process-wide picture registry.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include "ui/resource_images.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <cmath>

namespace palomer::ui::test {

void Keep(const QImage& image, const QString& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const QString base = QString::fromLocal8Bit(dir ? dir : "screenshots") + QStringLiteral("/ui");
  const QString path = base + QLatin1Char('/') + name + QStringLiteral(".png");
  // Saving an image does not create folders, so the path is made first. A failed save is recorded
  // as a test failure but does not stop the test.
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.save(path)) ADD_FAILURE() << "cannot write " << path.toStdString();
}

QImage Render(QWidget& widget) {
  if (!widget.testAttribute(Qt::WA_WState_Polished)) widget.ensurePolished();
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Shoot(QWidget& widget, const QString& name) {
  QImage image = Render(widget);
  Keep(image, name);
  return image;
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).toRgb(); }

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

int CountColour(const QImage& image, QColor colour, int tolerance, QRect rect) {
  // The default argument is a null rectangle and stands for the whole image.
  if (rect.isNull()) rect = image.rect();
  int n = 0;
  // The bounds are inclusive, because QRect's bottom and right are the last row and column inside
  // it: a 20 pixel high image runs from 0 to 19.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (Near(Pixel(image, x, y), colour, tolerance)) ++n;
  return n;
}

namespace {
QPointF Global(QWidget& w, QPoint at) { return QPointF(w.mapToGlobal(at)); }
void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), Global(w, at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
}  // namespace

void Enter(QWidget& w, QPoint at) {
  QEnterEvent e{QPointF(at), QPointF(at), Global(w, at)};
  QApplication::sendEvent(&w, &e);
  // A move follows the enter event, so controls that track the pointer through move events learn
  // its position as well.
  Move(w, at);
}

void Leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

void Move(QWidget& w, QPoint at, Qt::MouseButtons held) {
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, held);
}

void Press(QWidget& w, QPoint at, Qt::MouseButton button) {
  SendMouse(w, QEvent::MouseButtonPress, at, button, button);
}

void Release(QWidget& w, QPoint at, Qt::MouseButton button) {
  // The held buttons are empty here because Qt leaves the released button out of that set; on a
  // press it is included.
  SendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void DoubleClick(QWidget& w, QPoint at) {
  Press(w, at);
  Release(w, at);
  // Qt reports the second press of a double click as this event in place of a normal press, while
  // both releases stay ordinary.
  SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Release(w, at);
}

UrlRecorder::UrlRecorder() {
  for (const char* scheme : {"file", "http", "https"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

UrlRecorder::~UrlRecorder() {
  // The handlers are registered for the whole application, so the recorder gives the schemes back
  // when it ends.
  for (const char* scheme : {"file", "http", "https"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

Host::Host(QSize size) {
  // Off the pointer's resting place, so no control starts under the pointer.
  setGeometry(QRect(QPoint(300, 300), size));
  show();
  activateWindow();
  // The window is activated explicitly and then waited for. The result of the wait is ignored, so
  // a test goes on even if activation does not succeed.
  QApplication::setActiveWindow(this);
  (void)QTest::qWaitForWindowActive(this);
}

void RegisterPicture(int id, const QString& type, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  ResourceImages::Instance().Register(id, type, bytes);
}

QImage Solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

void Settle() {
  // Several rounds are run so that events posted by a handler in one round are still delivered in
  // a later one.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace palomer::ui::test
