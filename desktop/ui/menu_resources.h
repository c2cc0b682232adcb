// Menu resources of the program, built by number: each top-level item is a
// popup whose items carry their command number as QAction::data(). A popup
// item's own menuAction() carries -1.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace palomer::ui {

// Fills `menu` with the popups of menu resource `id`. False (and `menu`
// untouched) when there is no such resource.
bool LoadMenuResource(QMenu& menu, int id);

// A popup made from popup `popup` of menu resource `id`, its items
// relabelled by position: item i gets `items[i]`'s command and text (items
// beyond the list keep theirs). Null when there is no such popup.
struct MenuLabel {
  int command;
  QString text;
};
std::unique_ptr<QMenu> RelabelledPopup(int id, int popup, const std::vector<MenuLabel>& items, QWidget* parent);

// The command number of a menu item (-1 for a popup or a separator).
int MenuItemId(const QAction* action);

}  // namespace palomer::ui
