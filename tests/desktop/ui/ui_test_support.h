// Helpers of the controls' tests: gallery pictures kept under the build
// folder, pixel probes, mouse events sent straight to a widget.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace palomer::ui::test {

// Renders `widget` and keeps the picture as <screenshots>/ui/<name>.png.
QImage Shoot(QWidget& widget, const QString& name);
// Keeps an already rendered picture.
void Keep(const QImage& image, const QString& name);
// The widget as it paints now.
QImage Render(QWidget& widget);

// Colour of one pixel, without alpha.
QColor Pixel(const QImage& image, int x, int y);
// Whether two colours differ by at most `tolerance` in each channel.
bool Near(QColor a, QColor b, int tolerance = 1);
// Number of pixels in `rect` within `tolerance` of `colour`.
int CountColour(const QImage& image, QColor colour, int tolerance = 0, QRect rect = {});

// Mouse and pointer events delivered straight to the widget.
void Enter(QWidget& w, QPoint at = {2, 2});
void Leave(QWidget& w);
void Move(QWidget& w, QPoint at, Qt::MouseButtons held = Qt::NoButton);
void Press(QWidget& w, QPoint at = {2, 2}, Qt::MouseButton button = Qt::LeftButton);
void Release(QWidget& w, QPoint at = {2, 2}, Qt::MouseButton button = Qt::LeftButton);
void DoubleClick(QWidget& w, QPoint at = {2, 2});

// Puts `image` into the picture registry as resource `id` of `type`.
void RegisterPicture(int id, const QString& type, const QImage& image);
// A picture of one colour.
QImage Solid(QSize size, QColor colour);

// Runs posted events.
void Settle();

// A shown, active top-level window to put controls in (some looks need an
// active window).
class Host : public QWidget {
 public:
  explicit Host(QSize size = {400, 300});
};

// Records the addresses the desktop would open, in place of opening them.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder();
  ~UrlRecorder() override;
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

}  // namespace palomer::ui::test
