#include "core/record_drives/record_drives.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "base_services/size_text.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/live_view_grid.h"
#include "core/live_view/video_grid.h"
#include "core/live_view/window_launcher.h"
#include "core/recycling/disk_recycler.h"
#include "core/users/operator_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/device_session.h"
#include "devices/record_fault_report.h"
#include "devices/session_host.h"
#include "ui/descriptor_reserve.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

constexpr int kDriveWatchMs = 1000;

// A drive's space as the operator reads it.
QString DriveSizeText(std::uint64_t bytes) { return QString::fromStdString(SizeText(bytes, SizeStyle::kDrive)); }

QString DriveText(const devices::RecordDriveWatch::Drive& d) {
  const QString mount = QString::fromStdString(d.mount);
  const QString folder = QString::fromStdString(d.folder);
  return folder.isEmpty() || folder == mount || folder == mount + QLatin1Char('/') ? mount
                                                                                   : mount + " (" + folder + ")";
}

QString NoticeTime() {
  // The same stamp as the device notices.
  const std::string line = devices::DeviceNotice(devices::LocalTimeNow(), "", "", "");
  return QString::fromStdString(line).trimmed() + QLatin1Char(' ');
}

// Whether `session` is still one of `sessions` (a report posted from its
// thread may come after it ended).
bool Holds(const std::vector<DeviceSession*>& sessions, const DeviceSession* session) {
  return std::find(sessions.begin(), sessions.end(), session) != sessions.end();
}

}  // namespace

RecordDrives::RecordDrives(Hosts hosts, MapCalls map, QWidget* parent)
    : QObject(parent), hosts_(hosts), map_(std::move(map)), parent_(parent) {}

RecordDrives::~RecordDrives() { Stop(); }

std::string RecordDrives::RecordFolder() const { return hosts_.context.GetRecordPath().toStdString(); }

devices::RecordDriveWatch& RecordDrives::DriveWatch() {
  if (!drive_watch_) {
    drive_watch_ = std::make_unique<devices::RecordDriveWatch>(hosts_.context.Drives());
  }
  return *drive_watch_;
}

void RecordDrives::Start() {
  if (!drive_timer_) {
    drive_timer_ = new QTimer(this);
    connect(drive_timer_, &QTimer::timeout, this, [this] { OnDriveTimer(); });
  }
  drive_timer_->start(kDriveWatchMs);
  DeleteStaleStreamFiles();
}

void RecordDrives::Stop() {
  if (recycle_timer_) recycle_timer_->stop();
  if (drive_timer_) drive_timer_->stop();
  closing_ = true;
  if (recycler_) recycler_->AskToStop();
}

bool RecordDrives::Busy() const { return recycler_ && recycler_->Running(); }

std::vector<DeviceSession*> RecordDrives::RecordingSessions() const {
  // The device list's sessions and those of the map's mark windows.
  std::vector<DeviceSession*> sessions = map_.sessions ? map_.sessions() : std::vector<DeviceSession*>();
  for (const auto& d : hosts_.directory.Lists().devices)
    if (d && d->session) sessions.push_back(d->session);
  return sessions;
}

void RecordDrives::ForEachRecordingChannel(const std::function<void(RecordingChannel&)>& act) const {
  for (DeviceSession* session : RecordingSessions()) {
    RecordingChannel c;
    c.session = session;
    for (c.channel = 0; c.channel < c.session->GetChannelCount(); ++c.channel)
      if (!(c.root = c.session->RecordRoot(c.channel)).empty()) act(c);
  }
}

std::set<std::string> RecordDrives::RecordingFilesInUse() const {
  std::set<std::string> files;
  ForEachRecordingChannel([&](RecordingChannel& c) {
    if (std::string path = c.session->RecordFilePath(c.channel); !path.empty()) files.insert(path);
  });
  return files;
}

void RecordDrives::OnDriveTimer() {
  devices::RecordDriveWatch& watch = DriveWatch();
  // The record folder's drive, and the drives of recordings begun before
  // the folder changed.
  std::set<std::string> folders = {RecordFolder()};
  ForEachRecordingChannel([&](RecordingChannel& c) { folders.insert(c.root); });
  std::set<std::string> measured;
  for (const std::string& folder : folders) {
    if (!measured.insert(watch.MountOf(folder)).second) continue;
    const auto change = watch.Measure(folder);
    if (change == devices::RecordDriveWatch::Change::kRoomAgain) {
      SetRecordingsOnDrive(folder, false);
    } else if (watch.IsFull(folder)) {
      // Also the recordings started on it since it filled.
      SetRecordingsOnDrive(folder, true);
      if (change == devices::RecordDriveWatch::Change::kFull) TellDriveFull(watch.DriveOf(folder));
    }
  }
  TryAfterWriteFaults();
}

void RecordDrives::OnRecordingPaused(const DeviceSession* session, int channel, const devices::RecordingFault& fault) {
  if (!Holds(RecordingSessions(), session)) return;
  const std::string where = fault.folder.empty() ? RecordFolder() : fault.folder;
  devices::RecordDriveWatch& watch = DriveWatch();
  if (!fault.waits_for_folder && devices::IsRoomError(fault.error)) {
    const auto change = watch.WriteFailed(where);
    if (watch.IsFull(where)) {
      // The other recordings on the drive end now, while their indexes
      // still fit.
      SetRecordingsOnDrive(where, true);
      if (change == devices::RecordDriveWatch::Change::kFull) TellDriveFull(watch.DriveOf(where));
      return;
    }
  }
  OnWriteFault(session, channel, where, fault);
}

void RecordDrives::OnNextRecordFileFailed(const DeviceSession* session, const std::string& path) {
  if (!Holds(RecordingSessions(), session)) return;
  const QString text = hosts_.context.GetLangText("IDS_RECORD_CANNOT_CREATE");
  hosts_.launcher.ShowNotice(NoticeTime() + text + QLatin1Char(' ') + QString::fromStdString(path));
  hosts_.context.Log().Write(text.toStdString(), path, hosts_.context.CurrentUser().USERNAME);
}

void RecordDrives::SetRecordingsOnDrive(const std::string& folder, bool pause) {
  devices::RecordDriveWatch& watch = DriveWatch();
  const std::string mount = watch.MountOf(folder);
  bool changed = false;
  ForEachRecordingChannel([&](RecordingChannel& c) {
    if (watch.MountOf(c.root) != mount) return;
    if (pause) {
      if (c.session->IsRecordingPaused(c.channel)) return;
      c.session->PauseRecording(c.channel);
    } else {
      // One that a failed write stopped waits for its drive's next try.
      if (WaitsOnWriteFault(c.session, c.channel)) return;
      c.session->ResumeRecording(c.channel);
    }
    changed = true;
  });
  if (changed) RefreshRecordTitles();
}

void RecordDrives::RefreshRecordTitles() {
  for (int i = 0; i < VideoGrid::kWindows; ++i)
    if (CDlgVideoOutput* window = hosts_.grid.VideoWindow(i)) window->RefreshRecordTitle();
  if (map_.refresh_record_titles) map_.refresh_record_titles();
}

void RecordDrives::TellDriveFull(const devices::RecordDriveWatch::Drive& drive) {
  const QString where = DriveText(drive);
  const QString free = drive.space.known() ? DriveSizeText(drive.space.free) : QStringLiteral("?");
  const QString text = hosts_.context.GetLangText("IDS_MSGRECORDDRIVEFULL").arg(where, free);
  hosts_.launcher.ShowNotice(NoticeTime() + text);
  hosts_.context.Log().Write(hosts_.context.GetLangText("IDS_RECORD_DRIVE_FULL").toStdString(),
                             (where + ", " + free).toStdString(), hosts_.context.CurrentUser().USERNAME);
  if (drive_full_box_shown_) return;
  drive_full_box_shown_ = true;
  ShowBoxLater(text);
}

void RecordDrives::TellNoticeAndLog(const QString& text, const char* log_key, const std::string& detail) {
  // The log line is written with the descriptors held back (what is told
  // may be that none is left).
  const ui::DescriptorReserveLoan reserve;
  hosts_.launcher.ShowNotice(NoticeTime() + text);
  hosts_.context.Log().Write(hosts_.context.GetLangText(log_key).toStdString(), detail,
                             hosts_.context.CurrentUser().USERNAME);
}

DeviceSession* RecordDrives::HeldSession(const DeviceSession* session) const {
  const std::vector<DeviceSession*> sessions = RecordingSessions();
  const auto it = std::find(sessions.begin(), sessions.end(), session);
  return it == sessions.end() ? nullptr : *it;
}

void RecordDrives::ShowBoxLater(const QString& text) {
  // After the handler returns: the box waits for the operator.
  QPointer<QWidget> parent(parent_);
  QMetaObject::invokeMethod(
      this,
      [parent, text] {
        if (parent)
          ui::MessageBox(parent, text, QStringLiteral("Palomer"), ui::kMbOk, ui::kIconWarning);
      },
      Qt::QueuedConnection);
}

std::function<void(const RecycleResult&)> RecordDrives::RecycleReport() {
  QPointer<RecordDrives> self(this);
  return [self](const RecycleResult& r) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, r] {
          if (self) self->OnRecycleRunDone(r);
        },
        Qt::QueuedConnection);
  };
}

void RecordDrives::OnRecycleRunDone(const RecycleResult& r) {
  const OperatorContext& context = hosts_.context;
  const std::string user = context.CurrentUser().USERNAME;
  const std::string deleted = context.GetLangText("IDS_RECYCLE_DELETED").toStdString();
  for (const auto& file : r.deleted_files)
    context.Log().Write(deleted, file.path + " (" + SizeText(file.size, SizeStyle::kDrive) + ")", user);
  if (!r.measured) return;
  if (!r.reserve_unreachable) {
    // Told again only after the reserve was kept once more.
    if (!r.needed || r.free > r.reserve) recycle_unreachable_told_ = false;
    return;
  }
  if (recycle_unreachable_told_) return;
  recycle_unreachable_told_ = true;
  devices::RecordDriveWatch::Drive drive = DriveWatch().DriveOf(RecordFolder());
  drive.folder = RecordFolder();
  if (drive.mount.empty()) drive.mount = DriveWatch().MountOf(drive.folder);
  const QString where = DriveText(drive);
  const QString text =
      context.GetLangText("IDS_MSGRECYCLEUNREACHABLE").arg(where, DriveSizeText(r.free), DriveSizeText(r.reserve));
  hosts_.launcher.ShowNotice(NoticeTime() + text);
  context.Log().Write(context.GetLangText("IDS_RECYCLE_RESERVE_UNREACHABLE").toStdString(),
                      (where + ", " + DriveSizeText(r.free) + " / " + DriveSizeText(r.reserve)).toStdString(), user);
}

}  // namespace palomer
