// The main window's watch over the drives recordings go to. Every second it
// measures them: a drive whose free space falls below its floor (or one a
// recording failed to write to) has every recording on it (of the live view
// and of the map's mark windows) finished and waiting, their "R" cleared,
// and the operator is told once (a notice line, a log line and, the first
// time in a run, a message box); once the drive has room again each waiting
// recording begins a new file. It also reports what
// the disk recycling did: every file it deleted goes to the log, and a
// reserve it could not reach is told once. A recording whose next file
// cannot be made (it goes on in the file it has) is told by a notice line
// and a log line.
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "core/emap/emap_services.h"
#include "core/live_view/dlg_video_output.h"
#include "core/main_window/main_window.h"
#include "core/main_window/top_level_windows.h"
#include "core/recycling/disk_recycler.h"
#include "core/users/app_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/device_session.h"
#include "ui/message_box.h"

namespace {

constexpr int kDriveWatchMs = 1000;

QString SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000)
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return QString::fromLatin1(text);
}

QString DriveText(const palomer::devices::RecordDriveWatch::Drive& d) {
  const QString mount = QString::fromStdString(d.mount);
  const QString folder = QString::fromStdString(d.folder);
  return folder.isEmpty() || folder == mount || folder == mount + QLatin1Char('/') ? mount
                                                                                   : mount + " (" + folder + ")";
}

QString NoticeTime() {
  // The same stamp as the device notices.
  const std::string line = palomer::devices::DeviceNotice(palomer::devices::LocalTimeNow(), "", "", "");
  return QString::fromStdString(line).trimmed() + QLatin1Char(' ');
}

// Whether `session` is still one of `sessions` (a report posted from its
// thread may come after it ended).
bool Holds(const std::vector<palomer::DeviceSession*>& sessions, const palomer::DeviceSession* session) {
  return std::find(sessions.begin(), sessions.end(), session) != sessions.end();
}

}  // namespace

void CBrenvikDlg::SetDiskSpaceSource(palomer::devices::DiskSpaceSource source) {
  disk_space_source_ = source;
  drive_watch_.reset();
  SetFreeSpaceSource(source ? std::function<std::uint64_t(const std::string&)>(
                                  [source](const std::string& folder) { return source(folder).free; })
                            : nullptr);
}

palomer::devices::DiskSpace CBrenvikDlg::DiskSpaceOf(const std::string& folder) const {
  if (disk_space_source_) return disk_space_source_(folder);
  // A caller that gave only the free space: the drive's size is its own.
  palomer::devices::DiskSpace space = palomer::devices::GetDiskSpace(folder);
  if (free_space_source_) space.free = free_space_source_(folder);
  return space;
}

palomer::devices::RecordDriveWatch& CBrenvikDlg::DriveWatch() {
  if (!drive_watch_) {
    drive_watch_ = std::make_unique<palomer::devices::RecordDriveWatch>(
        [this](const std::string& folder) { return DiskSpaceOf(folder); });
  }
  return *drive_watch_;
}

void CBrenvikDlg::StartRecordDriveWatch() {
  if (!drive_timer_) {
    drive_timer_ = new QTimer(this);
    connect(drive_timer_, &QTimer::timeout, this, [this] { OnRecordDriveTimer(); });
  }
  drive_timer_->start(kDriveWatchMs);
}

void CBrenvikDlg::StopRecordDriveWatch() {
  if (drive_timer_) drive_timer_->stop();
}

std::vector<palomer::DeviceSession*> CBrenvikDlg::RecordingSessions() const {
  // The device list's sessions and those of the map's mark windows.
  std::vector<palomer::DeviceSession*> sessions = emap_->VideoSessions();
  for (const auto& d : lists_.devices)
    if (d && d->session) sessions.push_back(d->session);
  return sessions;
}

void CBrenvikDlg::ForEachRecordingChannel(const std::function<void(RecordingChannel&)>& act) {
  for (palomer::DeviceSession* session : RecordingSessions()) {
    RecordingChannel c;
    c.session = session;
    for (c.channel = 0; c.channel < c.session->GetChannelCount(); ++c.channel)
      if (!(c.root = c.session->RecordRoot(c.channel)).empty()) act(c);
  }
}

void CBrenvikDlg::OnRecordDriveTimer() {
  palomer::devices::RecordDriveWatch& watch = DriveWatch();
  // The record folder's drive, and the drives of recordings begun before
  // the folder changed.
  std::set<std::string> folders = {GetRecordPath().toStdString()};
  ForEachRecordingChannel([&](RecordingChannel& c) { folders.insert(c.root); });
  std::set<std::string> measured;
  for (const std::string& folder : folders) {
    if (!measured.insert(watch.MountOf(folder)).second) continue;
    const auto change = watch.Measure(folder);
    if (change == palomer::devices::RecordDriveWatch::Change::kRoomAgain) {
      SetRecordingsOnDrive(folder, false);
    } else if (watch.IsFull(folder)) {
      // Also the recordings started on it since it filled.
      SetRecordingsOnDrive(folder, true);
      if (change == palomer::devices::RecordDriveWatch::Change::kFull) TellDriveFull(watch.DriveOf(folder));
    }
  }
}

void CBrenvikDlg::OnRecordingPaused(const palomer::DeviceSession* session, int channel, const std::string& folder) {
  (void)channel;
  if (!Holds(RecordingSessions(), session)) return;
  const std::string where = folder.empty() ? GetRecordPath().toStdString() : folder;
  palomer::devices::RecordDriveWatch& watch = DriveWatch();
  // The other recordings on the drive end now, while their indexes still fit.
  const auto change = watch.WriteFailed(where);
  SetRecordingsOnDrive(where, true);
  if (change == palomer::devices::RecordDriveWatch::Change::kFull) TellDriveFull(watch.DriveOf(where));
}

void CBrenvikDlg::OnNextRecordFileFailed(const palomer::DeviceSession* session, int channel,
                                         const std::string& path) {
  (void)channel;
  if (!Holds(RecordingSessions(), session)) return;
  const QString text = GetLangText("IDS_RECORD_CANNOT_CREATE");
  windows_->ShowNotice(NoticeTime() + text + QLatin1Char(' ') + QString::fromStdString(path));
  operator_.Log().Write(text.toStdString(), path, app_.CurrentUser().USERNAME);
}

void CBrenvikDlg::SetRecordingsOnDrive(const std::string& folder, bool pause) {
  palomer::devices::RecordDriveWatch& watch = DriveWatch();
  const std::string mount = watch.MountOf(folder);
  bool changed = false;
  ForEachRecordingChannel([&](RecordingChannel& c) {
    if (watch.MountOf(c.root) != mount) return;
    if (pause) {
      if (c.session->IsRecordingPaused(c.channel)) return;
      c.session->PauseRecording(c.channel);
    } else {
      c.session->ResumeRecording(c.channel);
    }
    changed = true;
  });
  if (changed) RefreshRecordTitles();
}

void CBrenvikDlg::RefreshRecordTitles() {
  for (int i = 0; i < kVideoWindows; ++i)
    if (CDlgVideoOutput* window = grid_->VideoWindow(i)) window->RefreshRecordTitle();
  emap_->RefreshRecordTitles();
}

void CBrenvikDlg::TellDriveFull(const palomer::devices::RecordDriveWatch::Drive& drive) {
  const QString where = DriveText(drive);
  const QString free = drive.space.known() ? SizeText(drive.space.free) : QStringLiteral("?");
  windows_->ShowNotice(NoticeTime() + GetLangText("IDS_MSGRECORDDRIVEFULL").arg(where, free));
  operator_.Log().Write(GetLangText("IDS_RECORD_DRIVE_FULL").toStdString(), (where + ", " + free).toStdString(),
             app_.CurrentUser().USERNAME);
  if (drive_full_box_shown_) return;
  drive_full_box_shown_ = true;
  // After the handler returns: the box waits for the operator.
  const QString text = GetLangText("IDS_MSGRECORDDRIVEFULL").arg(where, free);
  QPointer<CBrenvikDlg> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, text] {
        if (self)
          palomer::ui::MessageBox(self, text, QStringLiteral("Palomer"), palomer::ui::kMbOk,
                                  palomer::ui::kIconWarning);
      },
      Qt::QueuedConnection);
}

std::function<void(const palomer::RecycleResult&)> CBrenvikDlg::RecycleReport() {
  QPointer<CBrenvikDlg> self(this);
  return [self](const palomer::RecycleResult& r) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, r] {
          if (self) self->OnRecycleRunDone(r);
        },
        Qt::QueuedConnection);
  };
}

void CBrenvikDlg::OnRecycleRunDone(const palomer::RecycleResult& r) {
  const std::string user = app_.CurrentUser().USERNAME;
  const std::string deleted = GetLangText("IDS_RECYCLE_DELETED").toStdString();
  for (const auto& file : r.deleted_files)
    operator_.Log().Write(deleted, file.path + " (" + SizeText(file.size).toStdString() + ")", user);
  if (!r.measured) return;
  if (!r.reserve_unreachable) {
    // Told again only after the reserve was kept once more.
    if (!r.needed || r.free > r.reserve) recycle_unreachable_told_ = false;
    return;
  }
  if (recycle_unreachable_told_) return;
  recycle_unreachable_told_ = true;
  palomer::devices::RecordDriveWatch::Drive drive = DriveWatch().DriveOf(GetRecordPath().toStdString());
  drive.folder = GetRecordPath().toStdString();
  if (drive.mount.empty()) drive.mount = DriveWatch().MountOf(drive.folder);
  const QString where = DriveText(drive);
  const QString text =
      GetLangText("IDS_MSGRECYCLEUNREACHABLE").arg(where, SizeText(r.free), SizeText(r.reserve));
  windows_->ShowNotice(NoticeTime() + text);
  operator_.Log().Write(GetLangText("IDS_RECYCLE_RESERVE_UNREACHABLE").toStdString(),
             (where + ", " + SizeText(r.free) + " / " + SizeText(r.reserve)).toStdString(), user);
}
