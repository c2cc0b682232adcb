// The main window's recording services: the disk recycling run every ten
// seconds (timer 1002) off the window's thread, the files the recorders
// hold open, and at start-up the finishing of recordings an ended run left
// open and the clean-up of stale play-by-time files.
#include <QMetaObject>
#include <QTimer>
#include <cstdio>

#include "base_services/ado_interface.h"
#include "core/users/app_context.h"
#include "base_services/le_bytes.h"
#include "core/main_window/main_window.h"
#include "test_probe/test_probe.h"
#include "core/recycling/disk_recycler.h"
#include "core/recycling/stale_stream_files.h"
#include "core/device_tree/device_tree_base.h"
#include "core/live_view/dlg_video_output.h"
#include "devices/device_session.h"
#include "devices/disk_space.h"

std::set<std::string> CBrenvikDlg::RecordingFilesInUse() const {
  std::set<std::string> files;
  for (const auto& d : lists_.devices) {
    if (!d || !d->session) continue;
    for (int ch = 0; ch < d->session->GetChannelCount(); ++ch)
      if (std::string path = d->session->RecordFilePath(ch); !path.empty()) files.insert(path);
  }
  return files;
}

void CBrenvikDlg::SetFreeSpaceSource(std::function<std::uint64_t(const std::string& folder)> source) {
  free_space_source_ = std::move(source);
  if (recycler_) {
    recycler_->Stop();
    recycler_.reset();
  }
}

palomer::DiskRecycler& CBrenvikDlg::Recycler() {
  if (!recycler_) {
    recycler_ = std::make_unique<palomer::DiskRecycler>(
        free_space_source_ ? free_space_source_
                           : palomer::DiskRecycler::FreeSpaceSource(&palomer::devices::GetDiskFreeBytes));
  }
  return *recycler_;
}

namespace {

// Names each recording the start-up pass found open in the operation log
// and on standard error; runs on the recycler's thread with copies of the
// texts and the log's place.
struct OpenRecordingLogger {
  palomer::LogRecorder log;
  std::string finished_text, left_text, removed_text, user;

  void operator()(const std::string& path, const palomer::core::avi::FinishResult& r) const {
    using Status = palomer::core::avi::FinishResult::Status;
    if (r.status == Status::kFinished && r.removed) {
      std::fprintf(stderr, "palomer: removed the interrupted recording %s: %s\n", path.c_str(), r.reason.c_str());
      log.Write(removed_text, path + " (" + r.reason + ")", user);
      return;
    }
    if (r.status == Status::kFinished) {
      std::fprintf(stderr,
                   "palomer: finished the interrupted recording %s: %u chunks, %u of them from its index, "
                   "%llu bytes cut%s%s\n",
                   path.c_str(), r.chunks, r.indexed, static_cast<unsigned long long>(r.cut_bytes),
                   r.reason.empty() ? "" : "; ", r.reason.c_str());
      log.Write(finished_text, path, user);
      return;
    }
    std::fprintf(stderr, "palomer: the interrupted recording %s was left as it is: %s\n", path.c_str(),
                 r.reason.c_str());
    if (r.status != Status::kInUse) log.Write(left_text, path + " (" + r.reason + ")", user);
  }
};

}  // namespace

void CBrenvikDlg::FinishOpenRecordings() {
  palomer::DiskRecycler::FinishingRun run;
  run.record_folder = GetRecordPath().toStdString();
  run.in_use = RecordingFilesInUse();
  const OpenRecordingLogger logger{operator_.Log(), GetLangText("IDS_RECORDING_FINISHED").toStdString(),
                                   GetLangText("IDS_RECORDING_NOT_FINISHED").toStdString(),
                                   GetLangText("IDS_RECORDING_REMOVED").toStdString(), app_.CurrentUser().USERNAME};
  run.report = logger;
  run.done = [this, logger, folder = run.record_folder](const palomer::OpenRecordingsSummary& summary) {
    // The temporary indexes whose recordings are gone go as well.
    palomer::core::avi::FinishResult gone;
    gone.status = palomer::core::avi::FinishResult::Status::kFinished;
    gone.removed = true;
    gone.reason = "its recording is gone";
    const std::atomic<bool> never{false};
    for (const std::string& index : palomer::core::avi::RemoveLoneIndexes(folder, never)) logger(index, gone);
    const QString event =
        QStringLiteral("open recordings finished %1 left %2").arg(summary.finished).arg(summary.left);
    QMetaObject::invokeMethod(this, [event] { palomer::ReportEvent(event); }, Qt::QueuedConnection);
  };
  Recycler().StartFinishing(std::move(run));
}

void CBrenvikDlg::OnRecycleTimer() {
  palomer::DiskRecycler::Run run;
  run.record_folder = GetRecordPath().toStdString();
  run.reserved_gb = local_paths_.reserved_gb;
  run.drive_bytes = DiskSpaceOf(run.record_folder).total;
  if (palomer::CADOInterface* db = app_.Database()) run.database_path = db->path();
  run.in_use = RecordingFilesInUse();
  run.done = RecycleReport();
  Recycler().Start(std::move(run));  // refused while the last run (or the finishing) still goes on
}

void CBrenvikDlg::StopDiskRecycling() {
  if (recycle_timer_) recycle_timer_->stop();
  StopRecordDriveWatch();
  if (recycler_) recycler_->Stop();
}

void CBrenvikDlg::DeleteTempStreamFiles() {
  palomer::DeleteTempStreamFiles(palomer::le::Text(local_paths_.download));
}
