// Menu resources of the program, built by number: each top-level item is a
// popup whose items carry their command number as QAction::data(). A popup
// item's own menuAction() carries -1.
#pragma once

class QAction;
class QMenu;

namespace palomer::ui {

// Fills `menu` with the popups of menu resource `id`. False (and `menu`
// untouched) when there is no such resource.
bool LoadMenuResource(QMenu& menu, int id);

// The command number of a menu item (-1 for a popup or a separator).
int MenuItemId(const QAction* action);

}  // namespace palomer::ui
