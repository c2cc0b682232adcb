// A device manager over lists of its own, connecting through a real device
// connector to simulated devices on loopback, with the main window's
// services recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/device_tree/device_list_file.h"
#include "core/device_manager/device_manager_dialog.h"
#include "devices/device_connection.h"
#include "devices/session_host.h"

namespace palomer::test {

class FakeSessionHost : public palomer::devices::SessionHost {
 public:
  std::string GetRecordPath() const override { return "/tmp/"; }
  std::string GetLangText(const char* key) const override { return key; }
  void ShowPermissionDenied() override {}
  void AddNotice(const std::string& line) override { notices.push_back(line); }
  void OnCameraAlarm(int, int, const std::string&, const palomer::DeviceSession*) override {}
  std::vector<std::string> notices;
};

class DeviceManagerFixture {
 public:
  explicit DeviceManagerFixture(const std::string& list_path);
  ~DeviceManagerFixture();

  // Opens the device manager over the lists (not shown).
  CDlgDeviceMana& Open();
  CDlgDeviceMana& manager() { return *manager_; }
  palomer::DeviceLists& lists() { return lists_; }
  palomer::devices::DeviceConnector& connector() { return *connector_; }
  // Closes every session still open (as the program's exit does).
  void CloseSessions();

  int refreshes = 0;
  int reloads = 0;
  int saves = 0;

 private:
  std::string list_path_;
  palomer::DeviceLists lists_;
  FakeSessionHost host_;
  std::unique_ptr<palomer::devices::DeviceConnector> connector_;
  std::unique_ptr<CDlgDeviceMana> manager_;
};

}  // namespace palomer::test
