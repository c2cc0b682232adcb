// Owner-drawn context menus of the device tree, used when the interface
// language is Russian (language index 5): every item of a translated popup
// shows its language text in a fixed font, 117 x 18 pixels per item.
//
// The owner loads menu resource 198 into a CMenuX once, calls the
// Translate...NodeMenu function that fits the tree node each time it opens a
// popup, enables or greys the items and shows the popup. In other languages
// the owner sets the item texts itself and nothing is owner-drawn.
#pragma once

#include <QMenu>
#include <QSize>

class QPainter;

class CMenuX : public QMenu {
  Q_OBJECT

 public:
  explicit CMenuX(QWidget* parent = nullptr);
  ~CMenuX() override;

  // Fills the menu from a menu resource; false when there is none.
  bool LoadMenu(int resourceId);
  // Popup `pos` of the loaded menu, or nullptr.
  QMenu* GetSubMenu(int pos) const;

  // Every owner-drawn item is this size.
  static QSize MeasureItem();
  // Draws one owner-drawn item.
  static void DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool selected,
                       bool greyed);

  static constexpr int kItemWidth = 117;
  static constexpr int kItemHeight = 18;
};

// Put the language texts on the project, group and device popups of menu
// 198 (recursively into sub-popups), making every item owner-drawn. Items
// at positions without a key get an empty text.
void TranslateProjectNodeMenu(QMenu* menu);
void TranslateGroupNodeMenu(QMenu* menu);
void TranslateDeviceNodeMenu(QMenu* menu);

// Whether `menu` draws its items itself (after a translation above).
bool IsOwnerDrawnMenu(const QMenu* menu);
