// CVideoStatic: the surface decoded video is shown on. Without a picture it
// paints its whole client area black; with one it stretches the picture
// over the whole area. Pictures are handed over on the window's own thread
// only (the video sink that feeds it posts them there).
#pragma once

#include <QImage>
#include <QWidget>

#include "ui/dlg_ctrl_id.h"

class CVideoStatic : public QWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CVideoStatic(QWidget* parent = nullptr);

  // Shows `picture` from now on; returns the picture shown before (null
  // when none), so the caller can reuse its memory.
  QImage ShowPicture(QImage picture);
  // Back to black.
  void ClearPicture();
  bool HasPicture() const { return !picture_.isNull(); }
  // Pictures shown since the surface was made.
  long PicturesShown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  long shown_ = 0;
};
