// The colour button family: the flat skinned push buttons of the main
// window, its side pages and the alarm pop-up.
//
// CCorlorButton draws a picture through a transparent colour, optionally on
// the parent's pre-painted background, with a thin raised border while the
// pointer is over it and a sunken one while it is pressed. CButtonST and
// CButtonST2 each keep one background picture for all buttons of their own
// class; CButtonPTZ (a CButtonST2) also tells its parent when it is pressed
// and released, before its own handling.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>

#include "ui/dlg_ctrl_id.h"

class CCorlorButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CCorlorButton(QWidget* parent = nullptr);
  ~CCorlorButton() override;

  // Result codes of SetBitmaps.
  enum { kBitmapsOk = 0, kBitmapNotMeasurable = 1, kMaskFailed = 2 };

  void SetFlat(bool flat);
  void SetDrawBorder(bool draw) { border_ = draw; }
  // The face shows the parent's background from the class-wide source.
  void SetTransparent(bool repaint);
  // Stores the class-wide background source (the parent's whole client area
  // as painted; it must outlive every paint of the class's buttons).
  virtual const QPixmap* SetBackgroundSource(const QPixmap* source) = 0;
  // Index 0 is the hover picture, index 1 the normal one; pixels of each
  // picture's transparent colour are not drawn. A null hover picture leaves
  // the button without pictures.
  int SetBitmaps(const QImage& hover, QColor hoverTransparent, const QImage& normal,
                 QColor normalTransparent);
  // Same bitmap resource for both looks, drawn through black.
  int SetBitmapResource(int id);
  // Empty text does nothing; otherwise sets the tip and (de)activates it.
  void SetTooltipText(const QString& text, bool activate = true);

  bool IsFlat() const { return flat_; }
  bool IsTransparent() const { return transparent_; }
  bool IsHover() const { return hover_; }
  QString TooltipText() const { return tipText_; }
  bool TooltipActive() const { return tipActive_; }

 protected:
  virtual void PaintParentBackground(QPainter& painter) = 0;
  virtual int DrawFace(QPainter& painter, const QRect& rect);
  virtual int DrawHoverBorder(QPainter& painter, const QRect& rect);

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Copies this button's place of `source` to (0, 0).
  void CopyBackground(QPainter& painter, const QPixmap* source);

 private:
  struct Picture {
    QImage keyed;  // the picture with its transparent colour cut out
    QColor transparent;
  };
  void ReleasePictures();
  void TryHover(Qt::MouseButtons held);
  void DropHover();

  bool hover_ = false;
  bool flat_ = true;
  bool border_ = true;
  bool transparent_ = false;
  Picture pictures_[2];
  QString tipText_;
  bool tipActive_ = false;
};

// Buttons of one class share one background source, set on any of them.
template <class Class>
class ClassBackgroundButton : public CCorlorButton {
 public:
  using CCorlorButton::CCorlorButton;
  const QPixmap* SetBackgroundSource(const QPixmap* source) override {
    source_ = source;
    return source;
  }
  static const QPixmap* BackgroundSource() { return source_; }

 protected:
  void PaintParentBackground(QPainter& painter) override { CopyBackground(painter, source_); }

 private:
  static inline const QPixmap* source_ = nullptr;
};

class CButtonST : public ClassBackgroundButton<CButtonST> {
  Q_OBJECT

 public:
  using ClassBackgroundButton::ClassBackgroundButton;
};

class CButtonST2 : public ClassBackgroundButton<CButtonST2> {
  Q_OBJECT

 public:
  using ClassBackgroundButton::ClassBackgroundButton;
};

class CButtonPTZ : public CButtonST2 {
  Q_OBJECT

 public:
  using CButtonST2::CButtonST2;

  // The notice's message number, for code that dispatches notices by number.
  static constexpr int kWmPtzButtonState = 0x720;

 signals:
  // Sent (direct) before the button's own handling: state 0 on press and on
  // double-click, 1 on release.
  void ptzButtonState(int id, int state);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
