// CSkinListCtrl: a report-style list with a bitmap-skinned column header
// (CSkinHeaderCtrl) and a bitmap-skinned vertical scroll bar standing beside
// it in place of the native one. It scrolls by whole rows. The recording
// file list (CFileListCtrl) builds on it.
#pragma once

#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

#include "ui/dlg_ctrl_id.h"
#include "ui/skin_scrollbar.h"

class CSkinHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  static constexpr int kHeight = 24;
  explicit CSkinHeaderCtrl(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CSkinListCtrl : public QTreeWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  static constexpr int kScrollbarId = 0xFFFF;

  explicit CSkinListCtrl(QWidget* parent = nullptr);
  ~CSkinListCtrl() override;

  // Called by the owner once it has placed the list: creates the skinned
  // bars beside the list (children of the list's parent) and places the
  // vertical one at the list's right edge.
  void InitSkinScrollbars();
  bool IsItemSelected(int index) const;
  void SetItemSelected(int index, bool selected);

  CSkinHeaderCtrl* SkinHeader() const { return header_; }
  CSkinVerticleScrollbar* VerticalBar() const { return vbar_; }
  CSkinHorizontalScrollbar* HorizontalBar() const { return hbar_; }
  // Brings the skinned bar's thumb up to the list's scroll position.
  void UpdateThumbs();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PlaceVerticalBar();

  CSkinHeaderCtrl* header_;
  QPointer<CSkinVerticleScrollbar> vbar_;
  QPointer<CSkinHorizontalScrollbar> hbar_;
};
