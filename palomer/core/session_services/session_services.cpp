/*
 * Answers the device sessions' questions from the program's parts and passes their reports on.
 * Questions are answered at once on the caller's thread. Alarms go straight to the alarm
 * switching, while stream and recording reports are queued to this object's thread and reach their
 * owner from there. SetOwners has to come before the reports, since one that finds no owner is
 * dropped silently.
 */
#include "core/session_services/session_services.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include "base_services/log_recorder.h"
#include "core/alarms/alarm_switching.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_names.h"
#include "core/live_view/live_preview.h"
#include "core/live_view/window_launcher.h"
#include "core/record_drives/record_drives.h"
#include "core/users/operator_context.h"
#include "ui/message_box.h"

namespace palomer {

SessionServices::SessionServices(Hosts hosts, QWidget* parent)
    : hosts_(hosts),
      parent_(parent),
      alarm_text_drops_({}, [log = &hosts.context.Log()](const std::string& event, const std::string& object) {
        // The callback holds the log's address and not this object, so the context's log must
        // outlive the count.
        log->Write(event, object, std::string());
      }),
      vanished_(hosts.context, hosts.launcher, *this, parent) {}

// Only addresses are kept: the owners stay with the caller and must live as long as reports can
// still arrive.
void SessionServices::SetOwners(Owners owners) {
  alarms_ = &owners.alarms;
  preview_ = &owners.preview;
  drives_ = &owners.drives;
}

std::string SessionServices::GetRecordPath() const { return hosts_.context.GetRecordPath().toStdString(); }

// The device list is fetched anew at each call, so the answer follows the list as it stands then.
std::string SessionServices::GetFolderAddress(const DeviceSession* session, const std::string& address) const {
  return FolderAddressOfSession(hosts_.directory.Lists().devices, session, address);
}

// A null key gives an empty text instead of reaching the context.
std::string SessionServices::GetLangText(const char* key) const {
  return key ? hosts_.context.GetLangText(key).toStdString() : std::string();
}

void SessionServices::ShowPermissionDenied() {
  ui::MessageBox(parent_, hosts_.context.GetLangText("IDS_MSGPERMISSIONDENIED"), QStringLiteral("Palomer"));
}

void SessionServices::AddNotice(const std::string& line) { hosts_.launcher.ShowNotice(QString::fromStdString(line)); }

void SessionServices::OnCameraAlarm(int kind, int channel_number, const std::string& address,
                                    const DeviceSession* session) {
  // The alarm switching hands the alarm to the window's thread.
  if (alarms_) alarms_->OnCameraAlarm(kind, channel_number, address, session);
}

// The record and address pointers are passed on as they came, within the call; nothing is copied
// here.
void SessionServices::OnDvrAlarm(const char* record, int length, const char* address, const DeviceSession* session) {
  if (alarms_) alarms_->OnDvrAlarm(record, length, address, session);
}

// Queued even when the caller is already on the window's thread: the call returns before the work
// runs. The work must therefore own what it uses, and a reference to a caller's local would be
// dead by then. Qt discards calls still waiting when this object is destroyed.
void SessionServices::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void SessionServices::OnStreamState(const DeviceSession* session, int channel, bool lost) {
  Post([this, session, channel, lost] {
    // The owner is checked when the work runs and not when it is posted, so the pointer is read on
    // this object's thread. The session is passed on as a bare address.
    if (preview_) preview_->OnStreamState(session, channel, lost);
  });
}

void SessionServices::OnRecordingPaused(const DeviceSession* session, int channel,
                                        const devices::RecordingFault& fault) {
  // Capturing the fault by value copies it out of the caller's reference, which need not last
  // until the work runs.
  Post([this, session, channel, fault] {
    if (drives_) drives_->OnRecordingPaused(session, channel, fault);
  });
}

void SessionServices::OnRecordingWritesAgain(const DeviceSession* session, int channel) {
  Post([this, session, channel] {
    if (drives_) drives_->OnRecordingWritesAgain(session, channel);
  });
}

void SessionServices::OnRecordFileNotFinished(const DeviceSession* session, int channel,
                                              const devices::RecordingFault& fault) {
  Post([this, session, channel, fault] {
    if (drives_) drives_->OnRecordFileNotFinished(session, channel, fault);
  });
}

void SessionServices::OnNextRecordFileFailed(const DeviceSession* session, int channel, const std::string& path) {
  (void)channel;  // the notice names the file, which names the channel
  // The path is copied for the same reason, as the caller's string may be gone by then.
  Post([this, session, path] {
    if (drives_) drives_->OnNextRecordFileFailed(session, path);
  });
}

void SessionServices::OnRecordFileVanished(const DeviceSession* session, int channel,
                                           const devices::VanishedRecordFile& what) {
  // Told also for a session that ended meanwhile: the files are what count,
  // and their names tell the channels.
  (void)session;
  (void)channel;
  // No owner to check here: the member that reports lives as long as this object, and the work
  // does not run after it.
  Post([this, what] { vanished_.Report(what); });
}

}  // namespace palomer
