// The main window's side of the device manager: the right test, the
// services the manager works through (this window's device connector, its
// device tree, the list file and the disconnect of a device), and the
// device tree refilled once the manager closes.
#include "core/users/app_context.h"
#include "core/device_manager/device_manager_dialog.h"
#include "core/device_manager/search_results.h"
#include "core/main_window/main_window.h"
#include "core/users/right_check.h"

void CBrenvikDlg::OpenDeviceManager() {
  if (!palomer::CheckRight(operator_, this, palomer::kRightDeviceManagement)) return;
  palomer::DeviceManagerServices services;
  services.connector = &sessions_->Connector();
  services.refresh_tree = [this](int kind) { directory_->RefreshTree(kind); };
  services.reload_device_tree = [this] { directory_->ReloadDeviceTree(); };
  services.save_device_list = [this] { return directory_->Save(); };
  services.close_session = [this](palomer::_devInfo& device) { sessions_->DisconnectDeviceEntry(device); };
  services.search_defaults = palomer::LoadSearchRowDefaults(app_.ProfilePath());
  services.language_index = operator_.LanguageIndex();
  {
    CDlgDeviceMana manager(lists_, std::move(services), this);
    manager.exec();
  }
  directory_->ReloadDeviceTree();
}
