#include "frame/main_window/top_level_windows.h"

#include <utility>

#include "config/dlg_remote_setup.h"
#include "core/alarms/notice_dlg.h"
#include "core/device_manager/device_manager_dialog.h"
#include "core/device_manager/search_results.h"
#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/session_connector.h"
#include "core/emap/emap_services.h"
#include "core/local_setup/dlg_local_setup.h"
#include "core/users/operator_services.h"
#include "core/users/right_check.h"
#include "playback/dlg_deal_remote_file.h"
#include "test_probe/test_probe.h"
#include "ui/descriptor_reserve.h"

namespace palomer {

TopLevelWindows::TopLevelWindows(Hosts hosts) : hosts_(std::move(hosts)) {}

TopLevelWindows::~TopLevelWindows() = default;

void TopLevelWindows::SetLaterParts(const LaterParts& parts) {
  sessions_ = &parts.sessions;
  local_setup_ = &parts.local_setup;
  map_ = &parts.map;
}

// Each window runs with the descriptors held back lent (the program's one
// watch, ui/window_reserve.h): what it saves and tells as it goes, and as
// it closes, is written also when channels and recordings took every other
// one.
void TopLevelWindows::OpenLocalSetup() {
  CDlgLocalSetup dlg(hosts_.context, hosts_.directory, *local_setup_);
  dlg.exec();
}

void TopLevelWindows::OpenRemoteSetup() {
  DeviceLists& lists = hosts_.directory.Lists();
  // The window's page settings are read before it is made: with the
  // held-back descriptors lent, as a window has them.
  auto settings = [&] {
    const ui::DescriptorReserveLoan reserve;
    return config::LoadPageSettings(hosts_.profile_path);
  }();
  config::CDlgRemoteSetup window(hosts_.context, &lists.areas, &lists.devices, config::DefaultPageTable(),
                                 nullptr, hosts_.scrambler, std::move(settings));
  window.exec();
}

// The services the manager works through: the sessions' connector, the
// device tree, the list file and the disconnect of a device; the device
// tree is refilled once the manager closes.
void TopLevelWindows::OpenDeviceManager() {
  if (!CheckRight(hosts_.context, hosts_.parent, kRightDeviceManagement)) return;
  DeviceListDirectory& directory = hosts_.directory;
  SessionConnector& sessions = *sessions_;
  DeviceManagerServices services;
  services.connector = &sessions.Connector();
  services.refresh_tree = [&directory](int kind) { directory.RefreshTree(kind); };
  services.reload_device_tree = [&directory] { directory.ReloadDeviceTree(); };
  services.save_device_list = [&directory] { return directory.Save(); };
  services.close_session = [&sessions](_devInfo& device) { sessions.DisconnectDeviceEntry(device); };
  services.search_defaults = LoadSearchRowDefaults(hosts_.profile_path);
  services.language_index = hosts_.context.LanguageIndex();
  {
    CDlgDeviceMana manager(directory.Lists(), std::move(services), hosts_.parent);
    manager.exec();
  }
  directory.ReloadDeviceTree();
}

void TopLevelWindows::OpenRemotePlayback() {
  CDlgDealRemoteFile::Open(hosts_.context, hosts_.directory, hosts_.parent);
}

void TopLevelWindows::OnShowEMap() { map_->ShowOrHide(); }

void TopLevelWindows::ShowNotice(const QString& text) {
  if (!notice_) notice_ = new CDlgNotice(hosts_.parent);
  notice_->SetArea(hosts_.notice_area());
  notice_->AppendLine(text);
  notice_->show();
  notice_->raise();
  ReportEvent(QStringLiteral("notice ") + text);
}

CDlgNotice* TopLevelWindows::NoticeWindow() const { return notice_.data(); }

}  // namespace palomer
