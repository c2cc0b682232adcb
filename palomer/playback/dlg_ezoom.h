// CDlgEZoom: the electronic zoom window. It holds a still copy of a pane's
// picture and shows the chosen rectangle of it (fractions of the pane)
// stretched over its whole area; black without a picture or with an empty
// rectangle. Closing it ends zoom mode.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class CDlgEZoom : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 358;
  static constexpr int kHeight = 313;

  explicit CDlgEZoom(QWidget* parent = nullptr);

  // The picture (24-bit, as captured) and the zoom rectangle as fractions
  // (left, top, width, height) of the source pane.
  void SetPicture(QImage picture);
  void SetZoomRect(float left, float top, float width, float height);
  const QImage& Picture() const { return picture_; }
  QRectF ZoomRect() const { return rect_; }
  // The region of the picture shown, in picture pixels.
  QRect SourceRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QImage picture_;
  QRectF rect_;
};
