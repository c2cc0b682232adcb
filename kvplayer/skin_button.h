// CxSkinButton: the player's skinned button. A push button, check box or
// radio button painted from pictures per state (normal, down, over,
// disabled, focus), optionally shaped by a mask picture whose white pixels
// are outside the button. Pictures are drawn at their size (mode 0),
// stretched (mode 1) or tiled (mode 2).
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRegion>
#include <vector>

#include "ui/dlg_ctrl_id.h"

class CxSkinButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  enum Type { kPushButton = 0, kCheckBox = 2, kRadioButton = 4 };
  // The message that clears a radio button's check (posted to the other
  // radio buttons of a group when one is checked).
  static constexpr int kClearCheckMessage = 0x500;

  explicit CxSkinButton(QWidget* parent = nullptr, Type type = kPushButton);

  // Picture numbers (0 for none), draw mode, border flag, focus margin.
  void SetSkin(int normal, int down, int over, int disabled, int focus, int mask, int drawMode, int border,
               int focusMargin);
  void SetToolTipText(const QString& text) { setToolTip(text); }
  void SetTextColor(QColor colour);

  // Check state (BM_SETCHECK / BM_GETCHECK). Push buttons are never
  // checked; checking a radio button clears the others of its group.
  void SetCheck(int state);
  int GetCheck() const { return checked_ ? 1 : 0; }
  // Handles the messages a button takes by number (kClearCheckMessage).
  void SendMessage(int message);
  // Radio buttons with the same group number (default 0) clear each other.
  void SetGroup(int group) { group_ = group; }

  int DrawMode() const { return draw_mode_; }
  int FocusMargin() const { return focus_margin_; }
  // The region the mask gave (empty without a mask, or for a mask that is
  // white everywhere).
  QRegion MaskRegion() const { return region_; }
  bool Hovering() const { return hover_; }
  bool Pushed() const { return isDown(); }
  // The normal picture number of the last SetSkin.
  int NormalId() const { return ids_[0]; }

  // The region of a mask picture: one rectangle one pixel high for every run
  // of pixels of another colour than `transparent`, row by row.
  static std::vector<QRect> MaskRuns(const QImage& mask, QRgb transparent);
  static QRegion RegionFromMask(const QImage& mask, QRgb transparent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void OnClicked();
  // `picture` laid into the button's rectangle by the draw mode, with the
  // mask's white cut out.
  QImage Compose(const QImage& picture) const;
  QImage Lay(const QImage& picture) const;

  QImage normal_, down_, over_, disabled_, focus_, mask_;
  int draw_mode_ = 1;
  int border_ = 0;
  int focus_margin_ = 0;
  QRegion region_;
  QColor text_colour_;
  Type type_ = kPushButton;
  bool checked_ = false;
  bool hover_ = false;
  int group_ = 0;
  int ids_[3] = {0, 0, 0};
};
