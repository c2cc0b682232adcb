// CBitmapSlider: a slider drawn from bitmaps, a channel (track) and a thumb,
// each with an optional "active" variant and optional colour-key
// transparency. While the thumb is dragged the slider posts moving(); on
// release it posts moved(). Both carry the slider's control number and the
// position, and arrive after the slider's own handling (queued).
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "ui/dlg_ctrl_id.h"

class CBitmapSlider : public QWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  // The notices' message numbers, for code that dispatches notices by number.
  static constexpr int kWmBitmapSliderMoving = 0x28D1;
  static constexpr int kWmBitmapSliderMoved = 0x28D2;
  // Transparent colour meaning "the colour of the pixel at (x, y)".
  static constexpr quint32 kColourAtPixel = 0xFF000000;

  explicit CBitmapSlider(QWidget* parent = nullptr);

  void SetRange(int min, int max, bool redraw = false);
  void SetRangeMin(int min, bool redraw = false);
  void SetRangeMax(int max, bool redraw = false);
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  // Keeps the value (unused otherwise) and returns the previous one.
  int SetPageSize(int size);
  void SetMargin(int left, int top, int right, int bottom);
  // Enables or disables mouse input; disabling ends a drag.
  void Enable(bool enable = true);
  bool IsEnabled() const { return enabled_; }
  void ShowFocusRect(bool show = true, bool redraw = true);
  // Key colours are 0x00RRGGBB values, or kColourAtPixel.
  bool SetChannelBitmaps(int channelId, int activeId = 0, bool transparent = false,
                         quint32 key = kColourAtPixel, int x = 0, int y = 0);
  bool SetThumbBitmaps(int thumbId, int activeId = 0, bool transparent = false,
                       quint32 key = kColourAtPixel, int x = 0, int y = 0);
  void SetToolTipText(const QString& text) { setToolTip(text); }

  bool IsDragging() const { return dragging_; }
  // Pixel of the thumb centre for a position, and position for a pixel,
  // along the slider's direction.
  int ThumbCentre(int pos) const;
  int PosFromCoordinate(int c) const;

 signals:
  void moving(int id, int pos);
  void moved(int id, int pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Set {
    QImage main, active;  // keyed pictures have their key colour cut out
    bool loaded = false, hasActive = false, transparent = false;
  };
  bool LoadSet(Set& set, int id, int activeId, bool transparent, quint32 key, int x, int y);
  void DrawChannelPicture(QPainter& p, const QImage& picture, const QRect& area) const;
  void Post(bool done);
  int Along(QPoint p) const { return vertical_ ? p.y() : p.x(); }
  int Extent() const { return vertical_ ? height() : width(); }
  int ThumbExtent() const { return vertical_ ? thumbSize_.height() : thumbSize_.width(); }
  int StartMargin() const { return vertical_ ? top_ : left_; }
  int EndMargin() const { return vertical_ ? bottom_ : right_; }

  int min_ = 0, max_ = 100, pos_ = 0, page_ = 20;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  bool vertical_ = false;
  bool enabled_ = true, focusRect_ = true, dragging_ = false;
  int dragOffset_ = 0;
  Set channel_, thumb_;
  QSize channelSize_, thumbSize_;
};
