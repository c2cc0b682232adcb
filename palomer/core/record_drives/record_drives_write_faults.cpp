// The failed writes' part of RecordDrives: a write that failed for another
// reason than a full drive is told as that reason once for its drive's
// fault, the recordings it stopped try again after a growing wait
// (WriteFaultRetry) on the drive timer, and the first of them that writes
// again ends the fault, told once. A recording that could not make its
// first file, or a new one after its file vanished (its folder could not
// be written), waits and tries the same way; its starter, or the notice of
// the vanished file, told why. A file that could not be finished is told
// with its reason.
#include <QFileInfo>
#include <QString>

#include <cstring>

#include "base_services/open_file_limit.h"
#include "core/record_drives/record_drives.h"
#include "core/users/operator_context.h"
#include "devices/device_session.h"
#include "devices/session_host.h"

namespace palomer {
namespace {

// The system's words for `error`, as the C library gives them untranslated.
QString ReasonText(int error) { return QString::fromStdString(ErrorReason(error)); }

// The file's name, its folder and the reason of `fault` filled into the
// text of `key`, and the log line's detail.
QString FaultText(const OperatorContext& context, const char* key, const devices::RecordingFault& fault) {
  const QFileInfo file(QString::fromStdString(fault.path));
  return context.GetLangText(key).arg(file.fileName(), file.path(), ReasonText(fault.error));
}

std::string FaultDetail(const devices::RecordingFault& fault) {
  return fault.path + ": " + ReasonText(fault.error).toStdString();
}

}  // namespace

void RecordDrives::SetRetryClock(std::function<WriteFaultRetry::Clock::time_point()> clock) {
  retry_clock_ = std::move(clock);
}

WriteFaultRetry::Clock::time_point RecordDrives::RetryNow() const {
  return retry_clock_ ? retry_clock_() : WriteFaultRetry::Clock::now();
}

bool RecordDrives::WaitsOnWriteFault(const DeviceSession* session, int channel) const {
  return write_waiting_.count({session, channel}) > 0;
}

bool RecordDrives::DriveHasWaits(const std::string& drive) const {
  for (const auto& [key, wait] : write_waiting_)
    if (wait.drive == drive) return true;
  return false;
}

int RecordDrives::RecordingsWaitingOnWriteFault() const {
  int n = 0;
  for (const auto& [key, wait] : write_waiting_) n += wait.trying ? 0 : 1;
  return n;
}

WriteFaultRetry::Clock::duration RecordDrives::WriteRetryWait(const std::string& folder) {
  return write_retry_.Wait(DriveWatch().MountOf(folder));
}

void RecordDrives::OnWriteFault(const DeviceSession* session, int channel, const std::string& folder,
                                const devices::RecordingFault& fault) {
  const std::string drive = DriveWatch().MountOf(folder);
  write_waiting_[{session, channel}] = FaultWait{drive, folder, false, fault.waits_for_folder};
  RefreshRecordTitles();
  // Told once for the drive's fault: the other recordings it stops and each
  // try that fails again say nothing new.
  if (!write_retry_.Failed(drive, RetryNow()) || fault.waits_for_folder) return;
  const QString text = FaultText(hosts_.context, "IDS_MSGRECORDWRITEFAULT", fault);
  TellNoticeAndLog(text, "IDS_RECORD_WRITE_FAULT", FaultDetail(fault));
  ShowBoxLater(text);
}

void RecordDrives::TryAfterWriteFaults() {
  if (write_waiting_.empty()) return;
  const auto now = RetryNow();
  std::set<std::string> due, ended;
  for (auto it = write_waiting_.begin(); it != write_waiting_.end();) {
    DeviceSession* session = HeldSession(it->first.first);
    // Its session ended, or its recording was stopped: nothing waits.
    if (!session || session->RecordRoot(it->first.second).empty()) {
      ended.insert(it->second.drive);
      it = write_waiting_.erase(it);
      continue;
    }
    if (!it->second.trying) due.insert(it->second.drive);
    ++it;
  }
  // A drive none of whose recordings waits any more leaves its fault
  // untold: a fault that comes later is news again.
  for (const std::string& drive : ended)
    if (!DriveHasWaits(drive)) write_retry_.WroteAgain(drive, now);
  bool tried = false;
  for (const std::string& drive : due) {
    if (!write_retry_.TryNow(drive, now)) continue;
    for (auto& [key, wait] : write_waiting_) {
      if (wait.drive != drive || wait.trying) continue;
      DeviceSession* session = HeldSession(key.first);
      if (!session) continue;
      // A lost stream's return begins the file itself.
      session->ResumeRecording(key.second);
      wait.trying = !session->IsRecordingPaused(key.second);
      tried = tried || wait.trying;
    }
  }
  if (tried) RefreshRecordTitles();
}

void RecordDrives::OnRecordingWritesAgain(const DeviceSession* session, int channel) {
  if (!HeldSession(session)) return;
  const auto it = write_waiting_.find({session, channel});
  if (it == write_waiting_.end()) return;
  const FaultWait wait = it->second;
  write_waiting_.erase(it);
  if (!write_retry_.WroteAgain(wait.drive, RetryNow())) return;
  const QString folder = QString::fromStdString(wait.folder);
  const char* key = wait.waits_for_folder ? "IDS_MSGRECORDBEGUN" : "IDS_MSGRECORDRESUMED";
  TellNoticeAndLog(hosts_.context.GetLangText(key).arg(folder), "IDS_RECORD_RESUMED", wait.folder);
}

void RecordDrives::OnRecordFileNotFinished(const DeviceSession* session, int channel,
                                           const devices::RecordingFault& fault) {
  // Told also for a session that ended meanwhile: the file is what counts.
  (void)session;
  (void)channel;
  TellNoticeAndLog(FaultText(hosts_.context, "IDS_MSGRECORDNOTFINISHED", fault), "IDS_RECORD_NOT_FINISHED",
                   FaultDetail(fault));
}

}  // namespace palomer
