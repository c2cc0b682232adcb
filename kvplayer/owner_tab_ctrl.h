// COwnerTabCtrl: a tab strip whose tabs the class can paint itself
// (painting style 2) through three drawing operations a subclass fills in,
// with the area around the tabs in a background colour. Styles 0 and 1
// leave the painting to the system's look.
#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "ui/dlg_ctrl_id.h"

class QPainter;

class COwnerTabCtrl : public QWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  // What a drawing operation is given: the tab's index (or -1 for the main
  // border), whether it is the selected tab, its rectangle and the painter.
  struct DrawItemStruct {
    int itemId = -1;
    bool selected = false;
    QRect rcItem;
    QPainter* painter = nullptr;
  };
  static constexpr int kTabHeight = 22;

  explicit COwnerTabCtrl(int paintStyle = 0, QWidget* parent = nullptr);

  // 0 system painting, 1 owner-drawn fixed tabs, 2 painted by the class;
  // false for another value.
  bool SetPaintStyle(int style);
  int PaintStyle() const { return style_; }
  // A colour, or an invalid one for the system's button face.
  void SetBkColor(QColor colour);
  QColor BkColor() const { return background_; }

  int InsertItem(int index, const QString& text);
  int GetItemCount() const { return static_cast<int>(texts_.size()); }
  QString ItemText(int index) const { return texts_.value(index); }
  void SetCurSel(int index);
  QRect GetItemRect(int index) const;
  // The area below the tabs.
  QRect DisplayRect() const;

 signals:
  void selChange(int index);

 protected:
  virtual void DrawItem(const DrawItemStruct&) {}
  virtual void DrawMainBorder(const DrawItemStruct&) {}
  virtual void DrawItemBorder(const DrawItemStruct&) {}
  virtual QColor GetTabColor() const;
  virtual QColor GetTabTextColor() const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void EraseBackground(QPainter& p);

  int style_;
  QColor background_{82, 82, 82};
  QStringList texts_;
  int selected_ = -1;
};
