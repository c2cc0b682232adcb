// CVideoStatic: the black surface that decoded video is shown on. It paints
// its whole client area black; the video display puts the pictures on it.
#pragma once

#include <QWidget>

#include "ui/dlg_ctrl_id.h"

class CVideoStatic : public QWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CVideoStatic(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
