#include "ui/menu_resources.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>

namespace palomer::ui {
namespace {

// An item with id 0 and no text is a separator.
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

// Menu 133: the main window's menu bar (File, Tools, Help), as the template
// holds it before translation.
// Menu 140: the context menu of a live-view window.
// Menu 198: the context menus of the device tree (project, group, device).
// Menu 176: the channel popup of the group page's tree.
// Menu 200: the popups of the device manager's group tree (group, channel).
// Menu 231: a channel mark's popup on the electronic map's display.
// Menu 242: the popups of the map editor's scene tree (scene, channel mark).
// Menu 243: the popup of a mark's live-video window.
// Menu 174: the popups of the side panel's device tree (project, area,
// device, channel); the device and channel items get their language texts
// when shown.
const MenuResource kMenus[] = {
    {133,
     {
         {"File", {{836, "Exit"}}},
         {"Tools",
          {{837, "Device Manager"},
           {0, nullptr},
           {839, "Playback"},
           {0, nullptr},
           {843, "Local Setup"},
           {0, nullptr},
           {845, "Remote Setup"},
           {32904, "E-Map"},
           {32912, "Log"},
           {32905, "Edit e-Map"}}},
         {"Help", {{846, "About..."}}},
     }},
    {140,
     {
         {"Video",
          {{847, "Close video"},
           {0, nullptr},
           {850, "Start recording"},
           {851, "Stop recording"},
           {852, "Snapshot"},
           {0, nullptr},
           {853, "Full screen"},
           {854, "Single window"},
           {0, nullptr},
           {32921, "Local setup"},
           {32922, "Remote setup"},
           {32923, "Device manager"},
           {0, nullptr},
           {32925, "Playback"},
           {32924, "E-Map"}}},
     }},
    {198,
     {
         {"Project",
          {{880, "Add project"}, {881, "Add group"}, {882, "Modify"}, {883, "Add device"}}},
         {"Group", {{884, "Add group"}, {885, "Delete group"}, {886, "Modify"}, {887, "Add device"}}},
         {"Device", {{888, "Delete device"}, {889, "Modify"}}},
     }},
    {174,
     {
         {"Project",
          {{861, "连接该工程下所有设备"},
           {862, "断开该工程下所有设备"},
           {863, "启动该工程下所有设备录像"},
           {864, "停止该工程下所有设备录像"}}},
         {"Area",
          {{865, "连接该区域所有设备"},
           {866, "断开该区域所有设备"},
           {867, "启动该区域所有设备录像"},
           {868, "停止该区域所有设备录像"}}},
         {"Device", {{869, "Connect (main stream)"}, {32914, "Connect (sub stream)"}, {870, "Disconnect"}}},
         {"Channel", {{32900, "Main stream"}, {32901, "Sub stream"}}},
     }},
    {176,
     {
         {"Channel",
          {{855, "Start live view"},
           {856, "Stop live view"},
           {857, "Start recording"},
           {858, "Stop recording"},
           {859, "Snapshot"},
           {860, "Channel configuration"}}},
     }},
    {200,
     {
         {"Group",
          {{890, "Add group"}, {891, "Rename group"}, {892, "Delete group"}, {893, "Remove all channels"}}},
         {"Channel", {{894, "Remove channel"}}},
     }},
    {231, {{"Mark", {{32910, "Live video"}, {32909, "Playback"}}}}},
    {242,
     {
         {"Scene",
          {{895, "Add scene"}, {896, "Add child scene"}, {897, "Modify scene"}, {898, "Delete scene"}}},
         {"Channel", {{900, "Modify channel"}, {901, "Remove channel"}}},
     }},
    {243, {{"Video", {{32906, "Snapshot"}, {32907, "Start recording"}, {32908, "Stop recording"}}}}},
};

}  // namespace

bool LoadMenuResource(QMenu& menu, int id) {
  for (const MenuResource& resource : kMenus) {
    if (resource.id != id) continue;
    for (const Popup& popup : resource.popups) {
      QMenu* sub = menu.addMenu(QString::fromUtf8(popup.title));
      sub->menuAction()->setData(-1);
      for (const Item& item : popup.items) {
        if (item.id == 0 && !item.text) {
          sub->addSeparator();
          continue;
        }
        QAction* action = sub->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
      }
    }
    return true;
  }
  return false;
}

std::unique_ptr<QMenu> RelabelledPopup(int id, int popup, const std::vector<MenuLabel>& items, QWidget* parent) {
  QMenu resource;
  if (!LoadMenuResource(resource, id)) return nullptr;
  const QList<QAction*> popups = resource.actions();
  if (popup < 0 || popup >= popups.size() || !popups[popup]->menu()) return nullptr;
  auto menu = std::make_unique<QMenu>(parent);
  const QList<QAction*> source = popups[popup]->menu()->actions();
  for (int pos = 0; pos < source.size(); ++pos) {
    if (source[pos]->isSeparator()) {
      menu->addSeparator();
      continue;
    }
    const bool relabel = pos < static_cast<int>(items.size());
    QAction* a = menu->addAction(relabel ? items[static_cast<std::size_t>(pos)].text : source[pos]->text());
    a->setData(relabel ? items[static_cast<std::size_t>(pos)].command : source[pos]->data());
  }
  return menu;
}

int MenuItemId(const QAction* action) {
  if (!action || action->isSeparator() || action->menu()) return -1;
  bool ok = false;
  const int id = action->data().toInt(&ok);
  return ok ? id : -1;
}

}  // namespace palomer::ui
