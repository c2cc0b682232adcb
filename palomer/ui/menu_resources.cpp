/*
 * Holds menu texts and command numbers in a table and builds a QMenu from it. LoadMenuResource
 * stores each command number as its action's data, and MenuItemId reads it back from the action
 * chosen.
 */
#include "ui/menu_resources.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>

namespace palomer::ui {
namespace {

struct Item {
  int id;
  const char* text;
};
struct Popup {
  const char* title;
  std::initializer_list<Item> items;
};
struct MenuResource {
  int id;
  std::initializer_list<Popup> popups;
};

// Menu 198: the context menus of the device tree (project, group, device).
const MenuResource kMenus[] = {
    {198,
     {
         {"Project",
          {{880, "Add project"}, {881, "Add group"}, {882, "Modify"}, {883, "Add device"}}},
         {"Group", {{884, "Add group"}, {885, "Delete group"}, {886, "Modify"}, {887, "Add device"}}},
         {"Device", {{888, "Delete device"}, {889, "Modify"}}},
     }},
};

}  // namespace

// An unknown id returns false and leaves `menu` as it was; a known one adds its popups behind
// whatever `menu` already holds.
bool LoadMenuResource(QMenu& menu, int id) {
  for (const MenuResource& resource : kMenus) {
    if (resource.id != id) continue;
    for (const Popup& popup : resource.popups) {
      QMenu* sub = menu.addMenu(QString::fromUtf8(popup.title));
      sub->menuAction()->setData(-1);
      for (const Item& item : popup.items) {
        QAction* action = sub->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
      }
    }
    return true;
  }
  return false;
}

int MenuItemId(const QAction* action) {
  if (!action || action->isSeparator() || action->menu()) return -1;
  // An action without a number in its data fails the conversion and gives -1 as well.
  bool ok = false;
  const int id = action->data().toInt(&ok);
  return ok ? id : -1;
}

}  // namespace palomer::ui
