// RecordDrives: the program's care of the drives recordings go to, on the
// window's thread. Every second it measures them: a drive whose free space
// falls below its floor (or one a recording failed to write to) has every
// recording on it (of the live view and of the map's mark windows) finished
// and waiting, their "R" cleared, and the operator is told once (a notice
// line, a log line and, the first time in a run, a message box); once the
// drive has room again each waiting recording begins a new file. A write
// that fails for another reason (a failing disk) is told as that reason,
// with the file and its folder, once for the drive's fault (a notice line,
// a log line, a message box); the recording tries again after a wait that
// grows (WriteFaultRetry), and its return is told once. A recording whose
// next file cannot be made (it goes on in the file it has), or a file that
// could not be finished, is told by a notice line and a log line.
//
// It also runs the disk recycling every ten seconds off the window's thread
// (DiskRecycler) with the files the recorders hold open, and reports what a
// run did: every file it deleted goes to the log, and a reserve it could not
// reach is told once. At start-up it finishes the recordings an ended run
// left open, before the recycling's first run, and then the downloads it
// left under their temporary names, and deletes the stale play-by-time
// files of the download folder.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/record_drives/write_fault_retry.h"
#include "devices/record_drive_watch.h"

class QTimer;
class QWidget;

namespace palomer::devices {
struct RecordingFault;
}

namespace palomer {

class AppContext;
class DeviceDirectory;
class DeviceSession;
class DiskRecycler;
class LiveViewGrid;
class OperatorContext;
class WindowLauncher;
struct LocalPathConfig;
struct RecycleResult;

class RecordDrives : public QObject {
 public:
  struct Hosts {
    const OperatorContext& context;  // texts, the record and download folders, the log
    const AppContext& app;           // the database
    const LocalPathConfig& paths;    // the reserve the recycling keeps
    DeviceDirectory& directory;      // the lists' sessions
    LiveViewGrid& grid;              // the live-view windows' record titles
    WindowLauncher& launcher;        // the notice window
  };
  // What it needs of the map: the sessions of the marks' video windows and
  // their record titles shown anew.
  struct MapCalls {
    std::function<std::vector<DeviceSession*>()> sessions;
    std::function<void()> refresh_record_titles;
  };

  // `parent`: the window the drive-full message box belongs to.
  RecordDrives(Hosts hosts, MapCalls map, QWidget* parent);
  ~RecordDrives() override;

  // Start-up, before the lists' sessions: finishes, off the window's thread,
  // the recordings an ended run left open in the record folder, before the
  // recycling's first run, and then the downloads it left under their
  // temporary names in the download folder (left_downloads.h); each one is
  // named in the operation log (start_finishing_report.h), and a download
  // it leaves as it is, or cannot name, in the notice window too.
  void FinishOpenRecordings();
  // Start-up: the drive watch begins and the stale play-by-time files go.
  void Start();
  // The recycling's timer (re)starts, when a reserve is set.
  void StartRecycleTimer();
  // Closing: the watch and the recycling stop. A recycling run, and the
  // start-up finishing of what an ended run left, ends between two files,
  // not waited for: it may sit in a flush of a slow drive (the destructor
  // waits for it).
  void Stop();
  // Whether a recycling run or the start-up finishing still goes on.
  bool Busy() const;

  // A recording's write failed (its session told the host): for want of
  // room on a drive that measures full, the drive counts as full; else the
  // fault is told and the recording waits for its drive's next try. A
  // recording that waits for its folder (`fault.waits_for_folder`: whoever
  // set it waiting told why) waits for the next try as well, untold.
  // Window's thread only, as the calls below.
  void OnRecordingPaused(const DeviceSession* session, int channel, const devices::RecordingFault& fault);
  // A recording that waited after a failed write (or for its folder) wrote
  // again: the end of its drive's fault is told.
  void OnRecordingWritesAgain(const DeviceSession* session, int channel);
  // A recording's file could not be finished: the file and the reason are
  // told by a notice line and a log line.
  void OnRecordFileNotFinished(const DeviceSession* session, int channel, const devices::RecordingFault& fault);
  // The clock the tries after a failed write are timed by (the steady
  // clock unless a test gives another).
  void SetRetryClock(std::function<WriteFaultRetry::Clock::time_point()> clock);
  // The recordings that wait after a failed write for their drive's next
  // try (those trying now not counted), and the wait between the last try
  // of the drive of `folder` and its next.
  int RecordingsWaitingOnWriteFault() const;
  WriteFaultRetry::Clock::duration WriteRetryWait(const std::string& folder);
  // A recording's next file could not be made (its session told the host):
  // the operator is told by a notice line and a log line. Window's thread
  // only.
  void OnNextRecordFileFailed(const DeviceSession* session, const std::string& path);

  // The files the recorders of the lists' sessions and of the map's mark
  // windows write now.
  std::set<std::string> RecordingFilesInUse() const;

 private:
  struct RecordingChannel {
    DeviceSession* session = nullptr;
    int channel = 0;
    std::string root;  // the record folder it writes below
  };
  std::string RecordFolder() const;
  std::vector<DeviceSession*> RecordingSessions() const;
  void ForEachRecordingChannel(const std::function<void(RecordingChannel&)>& act) const;
  devices::RecordDriveWatch& DriveWatch();
  void OnDriveTimer();
  // Pauses (or resumes) every recording on the drive of `folder`.
  void SetRecordingsOnDrive(const std::string& folder, bool pause);
  void RefreshRecordTitles();
  void TellDriveFull(const devices::RecordDriveWatch::Drive& drive);
  // A message box with `text` after the handler returns.
  void ShowBoxLater(const QString& text);
  // A notice line with `text` and a log line of the text of `log_key`
  // with `detail`.
  void TellNoticeAndLog(const QString& text, const char* log_key, const std::string& detail);
  // `session` when it is still one of the recording sessions (a report
  // posted from its thread may come after it ended), else null.
  DeviceSession* HeldSession(const DeviceSession* session) const;
  void DeleteStaleStreamFiles();

  // After failed writes (record_drives_write_faults.cpp).
  struct FaultWait {
    std::string drive;              // its mount point
    std::string folder;             // the record folder it writes below
    bool trying = false;            // resumed by the last try, not failed again yet
    bool waits_for_folder = false;  // no file of it is open: it waits for its folder
  };
  using RecordingKey = std::pair<const DeviceSession*, int>;
  WriteFaultRetry::Clock::time_point RetryNow() const;
  void OnWriteFault(const DeviceSession* session, int channel, const std::string& folder,
                    const devices::RecordingFault& fault);
  // The drives' tries that are due (the drive timer).
  void TryAfterWriteFaults();
  bool WaitsOnWriteFault(const DeviceSession* session, int channel) const;
  bool DriveHasWaits(const std::string& drive) const;

  // The recycling (record_drives_recycling.cpp).
  DiskRecycler& Recycler();
  void OnRecycleTimer();
  // What a recycling run calls when it ends (posts its result to this
  // object's thread).
  std::function<void(const RecycleResult&)> RecycleReport();
  void OnRecycleRunDone(const RecycleResult& result);

  Hosts hosts_;
  MapCalls map_;
  QWidget* parent_;
  std::unique_ptr<devices::RecordDriveWatch> drive_watch_;
  QTimer* drive_timer_ = nullptr;
  QTimer* recycle_timer_ = nullptr;
  // Set at Stop: the start-up finishing's passes over the downloads and
  // the lone indexes end between two files. Before the recycler, whose
  // thread reads it until the recycler is gone.
  std::atomic<bool> closing_{false};
  std::unique_ptr<DiskRecycler> recycler_;
  bool drive_full_box_shown_ = false;
  WriteFaultRetry write_retry_;
  std::map<RecordingKey, FaultWait> write_waiting_;
  std::function<WriteFaultRetry::Clock::time_point()> retry_clock_;
  bool recycle_unreachable_told_ = false;
};

}  // namespace palomer
