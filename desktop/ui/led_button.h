// CLedButton: an owner-drawn check button that shows its state as a small
// LED picture beside its caption (on/off options of the configuration
// pages). The LED comes from a two-frame strip (off, then on) that the owner
// sets; without one the button falls back to its image list, which nothing
// fills, so it shows no LED. The button never toggles itself: its owner
// calls SetCheck when it is clicked.
//
// CRGBImageList: a strip of equal-width picture cells.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>

#include "ui/dlg_ctrl_id.h"

class QPainter;

class CRGBImageList {
 public:
  // Takes a strip of cells `cellWidth` wide; the strip's height is theirs.
  void Create(const QImage& strip, int cellWidth);
  // Copies cell n to (x, y); an empty list copies nothing.
  void Draw(QPainter& painter, int n, int x, int y) const;

 private:
  QImage strip_;
  int cellWidth_ = 0;
};

class CLedButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CLedButton(bool manualState = false, int initialState = 0, bool centreVertically = true,
                      QWidget* parent = nullptr);

  // Loads the LED strip: frames `size` pixels square, off at x = 0, on at
  // x = size.
  void SetLedBitmap(int id, int size);
  // Stores a changed state and redraws at once; returns the state.
  int SetCheck(int state);
  int GetCheck() const { return check_; }
  // The configuration pages give the background and the caption font (point
  // size in tenths of a point, face name).
  void SetBkColor(QColor colour);
  void SetCaptionFont(int pointSizeTenths, const QString& face);

  // The caption's font and the width that shows the whole caption on one
  // line.
  QFont CaptionFont() const;
  int WidthForCaption() const;

  // Where the image list's LED goes, from the button's height.
  QPoint LedPosition() const;

  static constexpr QRgb kCaptionColour = 0xFFC6C5C8;  // RGB(198, 197, 200)

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool manual_;
  int check_;
  bool centre_;
  int captionOffset_ = 20;
  QImage strip_;
  int frame_ = -1;
  QColor background_;
  int pointTenths_ = 90;
  QString face_;
  QRect captionRect_;
  CRGBImageList images_;
};
