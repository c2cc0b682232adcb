// The skinned owner-drawn buttons of the side-panel tab strip.
//
// kesto::wnd::VSkinBtn shows one of four bitmaps (normal, hover, pressed,
// disabled) stretched over itself and posts its press and release to a
// notify window. CTabVSkinBtn keeps the look of the selected tab: the tab
// pressed last shows its pressed bitmap until another tab is pressed.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>

#include "ui/dlg_ctrl_id.h"

namespace kesto::wnd {

class VSkinBtn : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit VSkinBtn(QWidget* parent = nullptr);
  ~VSkinBtn() override;

  // The notice's message number, for code that dispatches notices by number.
  static constexpr int kWmSkinButtonClick = 0xD00;

  // Each setter stores the new bitmap and returns the previous one.
  QImage SetNormalBitmap(const QImage& bitmap);
  QImage SetHoverBitmap(const QImage& bitmap);
  QImage SetPressedBitmap(const QImage& bitmap);
  QImage SetDisabledBitmap(const QImage& bitmap);
  void SetTextColor(QColor colour);
  // Where the press and release notices go, and the id they carry.
  void SetNotifyWindow(QWidget* window, int id);
  void SetToolTipText(const QString& text) { setToolTip(text); }

  // The bitmap the next paint draws (null: the face colour and caption).
  virtual QImage CurrentBitmap() const;

 signals:
  // Posted to the notify window (queued, so it arrives after the button's own
  // handling): phase 0 on left button down, 1 on left button up. Not posted
  // when the notify window is gone.
  void skinButtonClick(int id, int phase);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QImage OrNormal(const QImage& chosen) const { return chosen.isNull() ? normal_ : chosen; }

  QImage normal_, hover_bitmap_, pressed_, disabled_;
  bool hover_ = false;

 private:
  void PostNotice(int phase);
  void TakeHover();

  QColor textColour_;
  QPointer<QWidget> notify_;
  int noticeId_ = 0;
};

}  // namespace kesto::wnd

class CTabVSkinBtn : public kesto::wnd::VSkinBtn {
  Q_OBJECT

 public:
  explicit CTabVSkinBtn(QWidget* parent = nullptr);
  ~CTabVSkinBtn() override;

  // The tab button that shows the selected look.
  static CTabVSkinBtn* Current() { return current_; }
  QImage CurrentBitmap() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool unselected_;
  static CTabVSkinBtn* current_;
};
