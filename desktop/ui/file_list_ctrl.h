// CFileListCtrl: the remote recording file list. A skinned list that paints
// its own grid lines on a dark background, shows selected rows in black on
// blue instead of the system highlight, and keeps its first column's width.
#pragma once

#include <QColor>

#include "ui/skin_list_ctrl.h"

class CFileListCtrl : public CSkinListCtrl {
  Q_OBJECT

 public:
  explicit CFileListCtrl(QWidget* parent = nullptr);

  static inline const QColor kSelectionText{0, 0, 0};
  static inline const QColor kSelectionBack{70, 144, 243};
  static inline const QColor kBackground{62, 81, 98};
  static inline const QColor kGrid{123, 123, 123};
  static constexpr int kGridRowLimit = 16;

  // Rows the grid covers: the rows from the top one to the end, at most 16.
  int GridRows() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};
