// The recycling's part of RecordDrives: the disk recycling run every ten
// seconds off the window's thread with the files the recorders hold open,
// and at start-up the finishing of recordings an ended run left open and
// the clean-up of stale play-by-time files, and the finishing of downloads
// a stop left under their temporary names.
#include <QMetaObject>
#include <QTimer>

#include <atomic>

#include "base_services/ado_interface.h"
#include "base_services/le_bytes.h"
#include "base_services/local_paths.h"
#include "core/record_drives/record_drives.h"
#include "core/record_drives/start_finishing_report.h"
#include "core/recycling/disk_recycler.h"
#include "core/recycling/stale_stream_files.h"
#include "core/users/app_context.h"
#include "core/users/operator_context.h"
#include "recording_files/left_downloads.h"
#include "test_probe/test_probe.h"

namespace palomer {
namespace {

constexpr int kRecycleMs = 10000;

}  // namespace

DiskRecycler& RecordDrives::Recycler() {
  if (!recycler_) {
    recycler_ = std::make_unique<DiskRecycler>(hosts_.context.Drives());
  }
  return *recycler_;
}

void RecordDrives::FinishOpenRecordings() {
  DiskRecycler::FinishingRun run;
  run.record_folder = RecordFolder();
  run.in_use = RecordingFilesInUse();
  const StartFinishingReport logger(
      hosts_.context, [this](const QString& notice, const char* log_key, const std::string& detail) {
        QMetaObject::invokeMethod(
            this, [this, notice, log_key, detail] { TellNoticeAndLog(notice, log_key, detail); },
            Qt::QueuedConnection);
      });
  run.report = logger;
  run.done = [this, logger, folder = run.record_folder,
              downloads = le::Text(hosts_.paths.download)](const OpenRecordingsSummary& summary) {
    // The temporary indexes whose recordings are gone go as well.
    recording_files::FinishResult gone;
    gone.status = recording_files::FinishResult::Status::kFinished;
    gone.removed = true;
    gone.reason = "its recording is gone";
    for (const std::string& index : recording_files::RemoveLoneIndexes(folder, closing_)) logger(index, gone);
    // Then the downloads a stop left unfinished or unnamed.
    const int named = recording_files::FinishLeftDownloads(downloads, closing_, logger);
    const QString event = QStringLiteral("open recordings finished %1 left %2 downloads named %3")
                              .arg(summary.finished)
                              .arg(summary.left)
                              .arg(named);
    QMetaObject::invokeMethod(this, [event] { ReportEvent(event); }, Qt::QueuedConnection);
  };
  Recycler().StartFinishing(std::move(run));
}

void RecordDrives::StartRecycleTimer() {
  if (hosts_.paths.reserved_gb == 0) return;
  if (!recycle_timer_) {
    recycle_timer_ = new QTimer(this);
    connect(recycle_timer_, &QTimer::timeout, this, [this] { OnRecycleTimer(); });
  }
  recycle_timer_->stop();
  recycle_timer_->start(kRecycleMs);
}

void RecordDrives::OnRecycleTimer() {
  DiskRecycler::Run run;
  run.record_folder = RecordFolder();
  run.reserved_gb = hosts_.paths.reserved_gb;
  run.drive_bytes = hosts_.context.Drives().Of(run.record_folder).total;
  if (CADOInterface* db = hosts_.app.Database()) run.database_path = db->path();
  run.in_use = RecordingFilesInUse();
  run.done = RecycleReport();
  Recycler().Start(std::move(run));  // refused while the last run (or the finishing) still goes on
}

void RecordDrives::DeleteStaleStreamFiles() {
  DeleteTempStreamFiles(le::Text(hosts_.paths.download));
}

}  // namespace palomer
