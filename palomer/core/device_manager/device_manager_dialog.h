// CDlgDeviceMana: the device manager. The operator edits the tree of
// projects, areas and devices the whole program works from: creates,
// renames and deletes projects and areas, adds devices (typed, looked up by
// identifier or found by a search, through the add-device dialog),
// modifies and deletes them. Adding a device connects it at once, so its
// kind and channels are known before its entry is stored. The dialog edits
// the main window's lists in place, refreshes the main window's tree after
// every change, and has the device list saved when it closes.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/device_tree/device_list_file.h"
#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/device_list_editor.h"
#include "core/device_manager/search_device_info.h"
#include "devices/connect_failure.h"

class CIndexTreeCtrl_BB;
class CLabel;
class CMenuX;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace palomer::devices {
class DeviceConnector;
}

namespace palomer {

class BackgroundCall;

// What the device manager needs of the main window.
struct DeviceManagerServices {
  devices::DeviceConnector* connector = nullptr;
  std::function<void(int kind)> refresh_tree;  // 0 or 1: rebuild the device page's tree
  std::function<void()> reload_device_tree;    // refill the device page's tree
  std::function<bool()> save_device_list;      // write list.dat (atomically)
  SessionCloser close_session;                 // ends a session the way its kind ends it
  SearchRowDefaults search_defaults;
  int language_index = 0;                      // 5: the Russian interface's owner-drawn menus
};

}  // namespace palomer

class CDlgDeviceMana : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 196, kClose = 1, kTree = 633, kTipLabel = 821, kAddDevicesButton = 1128,
    kCmdAddProject = 880, kCmdAddArea = 881, kCmdModifyProject = 882, kCmdAddDeviceToProject = 883,
    kCmdAddSubArea = 884, kCmdDeleteArea = 885, kCmdModifyArea = 886, kCmdAddDevice = 887,
    kCmdDeleteDevice = 888, kCmdModifyDevice = 889,
  };

  CDlgDeviceMana(palomer::DeviceLists& lists, palomer::DeviceManagerServices services, QWidget* parent = nullptr);
  ~CDlgDeviceMana() override;

  CIndexTreeCtrl_BB* Tree() const { return tree_; }
  QPushButton* AddDevicesButton() const { return add_devices_; }

  // The popup for the item at `item` (null: an empty spot), with its items
  // enabled or greyed; null when no menu applies. The item is selected.
  QMenu* PrepareContextMenu(QTreeWidgetItem* item);
  void OnContextMenu(const QPoint& screen);
  // Runs a menu or button command.
  void OnCommand(int id);

  void OnAddProject();
  void OnAddArea();
  void OnModifyProject();
  void OnModifyArea();
  void OnDeleteArea();
  void OnDeleteDevice();
  void OnModifyDevice();
  void OnAddDevice();
  void OnAddDevices();
  // One device of a batch from the add-device dialog: (count << 16) |
  // position from 1.
  void OnAddDeviceMessage(const palomer::_SearchDeviceInfo& info, unsigned packed);

  // Called with every add-device dialog once it is built, before it runs.
  void SetAddDialogHook(std::function<void(CDlgDeviceAdd*)> hook) { add_dialog_hook_ = std::move(hook); }

 protected:
  void done(int result) override;

 private:
  QTreeWidgetItem* Selected() const;
  bool IsAreaItem(const QTreeWidgetItem* item) const;
  // Connects the new entry on its connect worker (events are handled
  // meanwhile; `call` may cancel the wait), stores it with its channels and
  // shows it below `area_item`. kNone when stored; else why nothing
  // answered (the entry is dropped, as it is when the wait was cancelled).
  palomer::devices::ConnectOutcome ConnectAndStore(std::unique_ptr<palomer::_devInfo> entry,
                                                   QTreeWidgetItem* area_item, palomer::BackgroundCall& call,
                                                   bool* cancelled);
  // "<Device ><name> (<address>:<port>): <reason>".
  QString ConnectFailureText(const palomer::_devInfo& entry, const palomer::devices::ConnectOutcome& why) const;
  // Tries a device typed in the add dialog: empty when stored, else what to tell.
  QString TryTypedDevice(const palomer::TypedDevice& typed, QTreeWidgetItem* area_item,
                         palomer::BackgroundCall& call);
  void Tell(const QString& text, const QString& caption, int icon);
  // The refusals and the confirmation shared by the two delete commands.
  bool MayDelete(QTreeWidgetItem* selected, const QString& nothing_selected, const QString& caption, bool connected,
                 const char* confirm_key);
  void Refresh(int kind);

  palomer::DeviceLists& lists_;
  palomer::DeviceManagerServices services_;
  CIndexTreeCtrl_BB* tree_ = nullptr;
  CLabel* tip_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* add_devices_ = nullptr;
  std::unique_ptr<CMenuX> russian_menu_;
  QStringList failed_addresses_;
  CDlgDeviceAdd* add_dialog_ = nullptr;
  std::function<void(CDlgDeviceAdd*)> add_dialog_hook_;
  bool saved_ = false;
};
