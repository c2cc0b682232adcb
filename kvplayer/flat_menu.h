// The player's popup menu: no frame, every item 20 pixels high and at least
// 62 wide, drawn flat: RGB(27, 27, 27) behind grey text, the selected item
// with an inner RGB(28, 94, 106) face and lighter text; items without a
// command (separators) one pixel high and undrawn.
#pragma once

#include <QMenu>

class CFlatMenu : public QMenu {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 20;
  static constexpr int kItemMinWidth = 62;

  explicit CFlatMenu(QWidget* parent = nullptr);
};
