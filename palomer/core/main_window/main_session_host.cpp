/*
 * Carries the calls of device sessions to the main window by three routes. Texts, paths, notices
 * and the permission message are direct calls that finish before returning; alarms go through the
 * window's alarm switching; stream and recording events are queued with PostToWindow and run after
 * the caller has gone on.
 */
#include "core/main_window/main_session_host.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "core/device_tree/device_names.h"
#include "core/alarms/alarm_switching.h"
#include "core/main_window/main_window.h"
#include "core/main_window/top_level_windows.h"
#include "ui/message_box.h"

std::string MainSessionHost::GetRecordPath() const { return main_.GetRecordPath().toStdString(); }

std::string MainSessionHost::GetFolderAddress(const palomer::DeviceSession* session,
                                              const std::string& address) const {
  // The device list is fetched anew on each call, so the lookup follows a configuration load that
  // replaces the lists.
  return palomer::FolderAddressOfSession(main_.Directory().Lists().devices, session, address);
}

std::string MainSessionHost::GetLangText(const char* key) const {
  // A null key gives an empty string without asking the window.
  return key ? main_.GetLangText(key).toStdString() : std::string();
}

void MainSessionHost::ShowPermissionDenied() {
  palomer::ui::MessageBox(&main_, main_.GetLangText("IDS_MSGPERMISSIONDENIED"), QStringLiteral("Palomer"));
}

// ShowNotice creates and raises a widget, so this must run on the window's thread. The line is
// read as UTF-8.
void MainSessionHost::AddNotice(const std::string& line) {
  main_.Launcher().ShowNotice(QString::fromStdString(line));
}

void MainSessionHost::OnCameraAlarm(int kind, int channel_number, const std::string& address,
                                    const palomer::DeviceSession* session) {
  // The main window hands the alarm to its own thread.
  main_.AlarmSwitch().OnCameraAlarm(kind, channel_number, address, session);
}

void MainSessionHost::OnDvrAlarm(const char* record, int length, const char* address,
                                 const palomer::DeviceSession* session) {
  main_.AlarmSwitch().OnDvrAlarm(record, length, address, session);
}

void MainSessionHost::PostToWindow(std::function<void(CBrenvikDlg&)> work) {
  // The queued work captures this guarded pointer and not the host, so it tests the window again
  // when it runs.
  QPointer<CBrenvikDlg> main(&main_);
  QMetaObject::invokeMethod(
      &main_,
      [main, work = std::move(work)] {
        if (main) work(*main);
      },
      Qt::QueuedConnection);
}

// The session is only compared on the window's thread, never used: it may
// be gone by then.
void MainSessionHost::OnStreamState(const palomer::DeviceSession* session, int channel, bool lost) {
  PostToWindow([session, channel, lost](CBrenvikDlg& main) { main.OnStreamState(session, channel, lost); });
}

void MainSessionHost::OnRecordingPaused(const palomer::DeviceSession* session, int channel,
                                        const std::string& folder) {
  // The folder is captured by value, since the caller's string may be gone when the queued call
  // runs.
  PostToWindow([session, channel, folder](CBrenvikDlg& main) { main.OnRecordingPaused(session, channel, folder); });
}

void MainSessionHost::OnNextRecordFileFailed(const palomer::DeviceSession* session, int channel,
                                             const std::string& path) {
  // As with the folder above, the path is copied into the queued call.
  PostToWindow([session, channel, path](CBrenvikDlg& main) { main.OnNextRecordFileFailed(session, channel, path); });
}
