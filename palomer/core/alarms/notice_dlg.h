// CDlgNotice: the notice window. A modeless window with a list of notice
// lines and a close button; the main window makes it when a notice arrives
// and it has none, appends the line and shows it. Closing (the button or
// Escape) destroys the window; the next notice makes a new one. The window
// keeps the newest kLinesKept lines; older lines go as new ones come.
//
// The window is as wide as its longest line, within the part of the screen
// its opener gives it (the part that holds no toolbar button); a longer
// line wraps. It sits at the top of that part, in the middle.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QRect>

#include "ui/dlg_ctrl_id.h"

class CNoticeListCtrl : public QListWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  // Lines wrap at the list's width; there is no horizontal scroll bar.
  explicit CNoticeListCtrl(QWidget* parent = nullptr);

  // Appends a line; its width is measured once, here (and again when the
  // list's font or style changes).
  void AddLine(const QString& text);
  // The list width that shows its longest line on one line; 0 when empty.
  int LongestLineWidth() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The width of `text` as one line of the list, and what the list's frame,
  // scroll bar and spacing add to it.
  int MeasureText(const QString& text) const;
  int SideWidth() const;
};

class CDlgNotice : public QDialog {
  Q_OBJECT

 public:
  enum { kDialogId = 254, kListId = 819, kCloseId = 1 };
  static constexpr int kLeastWidth = 360;
  static constexpr int kHeight = 220;
  // Room kept for the window manager's side borders until the frame is known.
  static constexpr int kFrameAllowance = 8;
  // The lines the window keeps: far more than an operator reads back, and a
  // bound on what a flood of notices can take.
  static constexpr int kLinesKept = 1000;

  // OK and Cancel (the close button, Escape) destroy the window.
  explicit CDlgNotice(QWidget* parent);
  // The screen rectangle the window may cover, its frame included. Until
  // one is given, the screen's.
  void SetArea(const QRect& area);
  QRect Area() const { return area_; }
  // Appends a line at the bottom; past kLinesKept lines the oldest (top)
  // line goes.
  void AppendLine(const QString& text);
  // Where the window goes, its frame included: as wide as its longest line
  // within the area, at the top of the area in the middle, with the frame
  // the window manager gave it (until it has one, room for side borders).
  QRect Placement() const;
  CNoticeListCtrl* List() const { return list_; }
  QStringList Lines() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Sizes and moves the window to its placement.
  void Fit();
  // What the frame adds to the window's size.
  QSize FrameExtra() const;
  // Places the window again once its frame is known or when it lies
  // outside the area.
  void FitAgainWhenNeeded();

  CNoticeListCtrl* list_;
  QRect area_;
  bool fitting_ = false;
  bool scroll_pending_ = false;  // a scroll to the last line is queued
  QSize fitted_extra_;  // the frame's size the last placement reckoned with
};
