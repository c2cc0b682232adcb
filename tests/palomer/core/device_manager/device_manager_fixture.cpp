#include "device_manager_fixture.h"

#include "core/device_tree/entry_sessions.h"

namespace palomer::test {

DeviceManagerFixture::DeviceManagerFixture(const std::string& list_path) : list_path_(list_path) {
  palomer::devices::ConnectionSettings settings;
  settings.camera_login_timeout_ms = 3000;
  connector_ = std::make_unique<palomer::devices::DeviceConnector>(&host_, settings);
}

DeviceManagerFixture::~DeviceManagerFixture() {
  manager_.reset();
  CloseSessions();
}

CDlgDeviceMana& DeviceManagerFixture::Open() {
  palomer::DeviceManagerServices s;
  s.connector = connector_.get();
  s.refresh_tree = [this](int) { ++refreshes; };
  s.reload_device_tree = [this] { ++reloads; };
  s.save_device_list = [this] {
    ++saves;
    return palomer::SaveDeviceList(list_path_, lists_);
  };
  s.close_session = [this](palomer::_devInfo& d) {
    palomer::DisconnectDevice(lists_, d, {});
  };
  manager_ = std::make_unique<CDlgDeviceMana>(lists_, s);
  return *manager_;
}

void DeviceManagerFixture::CloseSessions() {
  for (auto& d : lists_.devices)
    if (d && d->session) palomer::DisconnectDevice(lists_, *d, {});
}

}  // namespace palomer::test
