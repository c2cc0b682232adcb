#include "core/main_window/main_session_host.h"

#include <QString>

#include "core/main_window/main_window.h"
#include "ui/message_box.h"

std::string MainSessionHost::GetRecordPath() const { return main_.GetRecordPath().toStdString(); }

std::string MainSessionHost::GetLangText(const char* key) const {
  return key ? main_.GetLangText(key).toStdString() : std::string();
}

void MainSessionHost::ShowPermissionDenied() {
  palomer::ui::MessageBox(&main_, main_.GetLangText("IDS_MSGPERMISSIONDENIED"), QStringLiteral("Palomer"));
}

void MainSessionHost::AddNotice(const std::string& line) { main_.ShowNotice(QString::fromStdString(line)); }

void MainSessionHost::OnCameraAlarm(int kind, int channel_number, const std::string& address) {
  // The main window hands the alarm to its own thread.
  main_.OnCameraAlarm(kind, channel_number, address);
}
