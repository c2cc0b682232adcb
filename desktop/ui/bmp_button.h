// CBmpButton: a two-state picture button (the main window's alarm button).
// State 0 shows the state-0 bitmap, any other state the state-1 bitmap,
// copied at its own size to the button's top-left corner.
#pragma once

#include <QAbstractButton>
#include <QImage>

#include "ui/dlg_ctrl_id.h"

class CBmpButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CBmpButton(QWidget* parent = nullptr);

  // Makes the button a visible child of `parent` at `rect`.
  bool Create(const QString& caption, const QRect& rect, QWidget* parent, int id);
  void SetState(int state);
  int GetState() const { return state_; }
  // Load a bitmap resource only while that state's bitmap is still empty.
  void LoadStateOnBitmap(int id);
  void LoadStateOffBitmap(int id);
  void SetToolTipText(const QString& text) { setToolTip(text); }

  const QImage& StateOnBitmap() const { return on_; }
  const QImage& StateOffBitmap() const { return off_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage on_, off_;
  int state_ = 1;
};
