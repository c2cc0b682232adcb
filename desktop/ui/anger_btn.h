// CAngerBtn: a button drawn entirely from bitmaps (the play controls of the
// remote-playback window). As a push button it shows its hover bitmap while
// the pointer is over it; as a toggle button it flips between two bitmaps on
// every click and tells its parent the new state. It never shows a pressed
// look and clicks on the press, once per press.
#pragma once

#include <QAbstractButton>
#include <QImage>

#include "ui/dlg_ctrl_id.h"

class CAngerBtn : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  // The notice's message number, for code that dispatches notices by number.
  static constexpr int kWmToggleButtonState = 0xC0D;

  explicit CAngerBtn(QWidget* parent = nullptr);

  // Loads the normal bitmap and makes it current; no repaint.
  bool SetNormalBitmap(int id);
  bool SetHoverBitmap(int id);
  // Loads both toggle bitmaps, shows the state-1 one, toggle state 1.
  void SetToggleBitmaps(int state1Id, int state0Id);
  // Shows a toggle button in state 1 or 0 without telling anyone; nothing
  // for a push button.
  void SetToggleState(int state);
  void SetToolTipText(const QString& text) { setToolTip(text); }

  // -1 for a push button, else 0 or 1.
  int ToggleState() const { return toggle_; }
  bool IsHoverShown() const { return hoverShown_; }
  const QImage& CurrentBitmap() const { return current_; }

 signals:
  // Sent (direct) on a toggle button's press, before clicked().
  void toggleButtonState(int state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void BeginHover();

  QImage normal_, hover_, state1_, state0_, current_;
  int toggle_ = -1;
  bool hoverShown_ = false;
};
