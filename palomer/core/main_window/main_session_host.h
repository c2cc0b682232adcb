// What the device sessions need of the program, answered by the main
// window: the record folder, language texts, the permission message, the
// notice list and the alarms. Sessions call it on the window's thread,
// except the alarms, which come on the libraries' threads (the alarm
// switching hands each alarm to the window's thread).
#pragma once

#include <functional>

#include "devices/session_host.h"

class CBrenvikDlg;

class MainSessionHost : public palomer::devices::SessionHost {
 public:
  explicit MainSessionHost(CBrenvikDlg& main) : main_(main) {}

  std::string GetRecordPath() const override;
  std::string GetFolderAddress(const palomer::DeviceSession* session, const std::string& address) const override;
  std::string GetLangText(const char* key) const override;
  void ShowPermissionDenied() override;
  void AddNotice(const std::string& line) override;
  void OnCameraAlarm(int kind, int channel_number, const std::string& address,
                     const palomer::DeviceSession* session) override;
  void OnDvrAlarm(const char* record, int length, const char* address,
                  const palomer::DeviceSession* session) override;
  void OnStreamState(const palomer::DeviceSession* session, int channel, bool lost) override;
  void OnRecordingPaused(const palomer::DeviceSession* session, int channel, const std::string& folder) override;
  void OnNextRecordFileFailed(const palomer::DeviceSession* session, int channel, const std::string& path) override;

 private:
  // Runs `work` on the window's thread, unless the window is gone by then.
  void PostToWindow(std::function<void(CBrenvikDlg&)> work);

  CBrenvikDlg& main_;
};
