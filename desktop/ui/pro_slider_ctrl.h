// CProSliderCtrl: the playback progress bar. A horizontal slider painted
// from small bitmaps on a dark background that jumps straight to where the
// user clicks. The played part is a separate value, the drawn position,
// which only the owner sets; the thumb is what the user moves.
#pragma once

#include <QColor>
#include <QImage>
#include <QSlider>

#include "ui/dlg_ctrl_id.h"

class CProSliderCtrl : public QSlider, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CProSliderCtrl(QWidget* parent = nullptr);

  // Both taken as signed 16-bit values.
  void SetDrawRange(int min, int max);
  // Sets the drawn position, repaints and returns the previous one.
  int SetPos(int pos);
  int GetPos() const { return drawPos_; }
  bool IsDragging() const { return dragging_; }
  int DrawMin() const { return drawMin_; }
  int DrawMax() const { return drawMax_; }

  // The channel and the thumb as the slider lays them out.
  QRect ChannelRect() const;
  QRect ThumbRect() const;

  static inline const QColor kBackground{26, 33, 41};
  static inline const QColor kVerticalPlayed{21, 151, 211};

 signals:
  // The mouse button was released on the slider (after a click or a drag).
  void releasedCapture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int drawMin_ = 0, drawMax_ = 0, drawPos_ = 0;
  bool dragging_ = false;
  QImage thumb_, channel_, played_;
};
