/*
 * Frees space on the record drive by deleting recordings oldest first, and runs the start-up
 * finishing on the same worker thread. Start and StartFinishing both go through Launch, which lets
 * one job run at a time; RunNow measures the space, walks the folder, rewrites FILES and deletes
 * in the order that table gives, measuring again after each file. The flags running_ and stop_ are
 * atomics and result_ has a mutex, but thread_ has no lock, so the calls that start, wait and stop
 * belong on one thread.
 */
#include "core/recycling/disk_recycler.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "recording_files/open_recording.h"
#include "core/recycling/recording_name.h"
#include "core/recycling/recordings_below.h"

namespace palomer {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A connection to the database of this thread only, removed with the object.
class ThreadConnection {
 public:
  // Qt keeps connections in one registry by name and ties each to the thread that made it, so the
  // counter gives every object a name of its own.
  explicit ThreadConnection(const std::string& path) {
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("recycler-%1").arg(counter.fetch_add(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(QString::fromStdString(path));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    // SQLite would create a missing file on opening, so the path must exist first; otherwise the
    // connection counts as not open.
    open_ = !path.empty() && std::filesystem::exists(path) && db.open();
  }
  // Qt expects no handle or query of the connection to be alive when it is removed, so users of
  // Db() must drop theirs before this object goes.
  ~ThreadConnection() {
    { QSqlDatabase::database(name_, false).close(); }
    QSqlDatabase::removeDatabase(name_);
  }
  bool Open() const { return open_; }
  QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }

 private:
  QString name_;
  bool open_ = false;
};

// The delete and the inserts share one transaction: other readers see the old list or the new one,
// and a failed insert or commit leaves the old rows in place.
bool RebuildFilesTable(QSqlDatabase db, const std::vector<RecordingFile>& recordings) {
  if (!db.transaction()) return false;
  QSqlQuery q(db);
  bool ok = q.exec(QStringLiteral(R"(DELETE FROM "FILES")")) &&
            q.prepare(QStringLiteral(R"(INSERT INTO "FILES" ("FILE", "SIZE", "CTIME") VALUES (?, ?, ?))"));
  for (std::size_t i = 0; ok && i < recordings.size(); ++i) {
    q.addBindValue(QString::fromStdString(recordings[i].path));
    q.addBindValue(static_cast<qlonglong>(recordings[i].size));
    q.addBindValue(static_cast<qlonglong>(recordings[i].ctime));
    ok = q.exec();
  }
  if (ok) ok = db.commit();
  if (!ok) db.rollback();
  return ok;
}

struct FilesRow {
  std::string path;
  std::uint64_t size = 0;
};

// The newest finished recording of each channel among `rows` (oldest
// first): a channel is a device folder's "chNN" folder, whatever the month
// folder. A file being written is not finished: one a recorder named in
// `in_use`, and one still in its open form (begun after `in_use` was taken,
// or by a recorder the list leaves out); while a channel records, its
// newest finished recording is the one before the file it writes.
std::set<std::string> NewestFinishedOfEachChannel(const std::vector<FilesRow>& rows, const std::string& root,
                                                  const std::set<std::string>& in_use) {
  // The pointers lead into `rows`, which must not change while this map is in use.
  std::map<std::string, std::vector<const std::string*>> channels;  // channel -> paths, oldest first
  for (const FilesRow& row : rows) {
    if (row.path.compare(0, root.size(), root) != 0) continue;
    const std::string relative = row.path.substr(root.size());
    const auto first = relative.find('/');
    const auto second = first == std::string::npos ? first : relative.find('/', first + 1);
    const auto third = second == std::string::npos ? second : relative.find('/', second + 1);
    if (third == std::string::npos) continue;
    // For "DEV1/202401/ch03/a" the slashes are at 4, 11 and 16, so the key is "DEV1" plus "/ch03";
    // the month drops out and the channel's files of all months compete together. A path with
    // fewer than three slashes was skipped above.
    channels[relative.substr(0, first) + relative.substr(second, third - second)].push_back(&row.path);
  }
  std::set<std::string> out;
  for (const auto& [channel, paths] : channels)
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
      if (!in_use.count(**it) && !recording_files::IsOpenRecording(**it)) {
        // The walk goes from the newest back and stops at the first finished file; a channel with
        // open files only adds nothing.
        out.insert(**it);
        break;
      }
  return out;
}

// Whether the folder of `path` is reached from `canonical_root` without a
// link: its resolved form is the root followed by the same names.
bool FolderReachedWithoutLinks(const std::string& path, const std::string& root, const std::string& canonical_root) {
  const std::string parent = path.substr(0, path.rfind('/'));
  char resolved[PATH_MAX];
  if (!::realpath(parent.c_str(), resolved)) return false;
  // `root` ends with '/' and `canonical_root` does not. With root "/rec/" resolved to "/mnt/d",
  // the parent "/rec/A/m/ch01" must resolve to "/mnt/d/A/m/ch01"; a link at the root itself is
  // therefore accepted, one below it is not.
  return std::string(resolved) == canonical_root + parent.substr(root.size() - 1);
}

}  // namespace

DiskRecycler::DiskRecycler(const DriveSpace& drives, RecyclerClocks clocks)
    : drives_(drives), clocks_(std::move(clocks)) {
  if (!clocks_.wall) clocks_.wall = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  if (!clocks_.steady)
    clocks_.steady = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

DiskRecycler::~DiskRecycler() { Stop(); }

void DiskRecycler::Join() {
  if (thread_.joinable()) thread_.join();
}

bool DiskRecycler::Launch(std::function<void()> job) {
  if (running_) return false;
  // The last job may be over with its thread not yet joined, and assigning to a joinable
  // std::thread ends the program.
  Join();
  stop_ = false;
  // Set before the thread exists, so a second call right after this one is refused. It stays true
  // through the job's `done`, so a Start made from within that callback is refused as well.
  running_ = true;
  thread_ = std::thread([this, job = std::move(job)] {
    job();
    running_ = false;
  });
  return true;
}

bool DiskRecycler::Start(Run run) {
  written_.NoteInUse(run.in_use, clocks_.steady());
  return Launch([this, run = std::move(run)] {
    const Result r = RunNow(run);
    {
      // The result is stored before `done` runs, so LastResult() called there gives this run, and
      // the lock is released first, as the mutex cannot be taken twice.
      std::lock_guard<std::mutex> lock(result_lock_);
      result_ = r;
    }
    if (run.done) run.done(r);
  });
}

bool DiskRecycler::StartFinishing(FinishingRun run) {
  return Launch([this, run = std::move(run)] {
    const OpenRecordingsSummary summary = FinishOpenRecordings(run.record_folder, run.in_use, stop_, run.report);
    if (run.done) run.done(summary);
  });
}

void DiskRecycler::Wait() { Join(); }

void DiskRecycler::Stop() {
  // Asking comes first; Join alone would wait for the whole job.
  AskToStop();
  Join();
}

void DiskRecycler::AskToStop() { stop_ = true; }

DiskRecycler::Result DiskRecycler::LastResult() const {
  std::lock_guard<std::mutex> lock(result_lock_);
  return result_;
}

DiskRecycler::Result DiskRecycler::RunNow(const Run& run) {
  Result result;
  written_.NoteInUse(run.in_use, clocks_.steady());
  if (run.record_folder.empty() || run.reserved_gb <= 0) return result;
  // Zero and negative reserves have returned above, so the cast cannot wrap to a huge number. A
  // reserve of 100 on a drive of 120 GiB is cut to 60 GiB below.
  std::uint64_t threshold = static_cast<std::uint64_t>(run.reserved_gb) * kGiB;
  // A reserve the drive cannot keep would delete every recording on it.
  if (run.drive_bytes > 0 && threshold > run.drive_bytes / 2) threshold = run.drive_bytes / 2;
  result.reserve = threshold;
  std::uint64_t free = drives_.FreeBytes(run.record_folder);
  if (free == DiskSpace::kUnknown) return result;
  result.measured = true;
  result.free = free;
  if (free > threshold) return result;
  result.needed = true;

  std::string root = run.record_folder;
  if (root.back() != '/') root += '/';
  ThreadConnection connection(run.database_path);
  if (!connection.Open()) return result;
  const std::vector<RecordingFile> found = FindRecordings(root, stop_);
  // A stopped walk may have missed files, so its list must reach neither written_ nor the table.
  if (stop_) return result;
  written_.NoteWalk(found, clocks_.steady());
  if (!RebuildFilesTable(connection.Db(), found) || stop_) return result;
  result.indexed = true;

  std::error_code ec;
  std::string canonical_root = std::filesystem::canonical(root, ec).string();
  if (ec) return result;
  if (!canonical_root.empty() && canonical_root.back() == '/') canonical_root.pop_back();

  std::vector<FilesRow> rows;
  {
    // All rows are read and the query ended before the first deletion, so no read of the database
    // stays open during slow file work. FILE settles the order of rows with the same CTIME.
    QSqlQuery q(connection.Db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(R"(SELECT "FILE", "SIZE" FROM "FILES" ORDER BY "CTIME", "FILE")"))) return result;
    while (q.next())
      rows.push_back({q.value(0).toString().toStdString(), static_cast<std::uint64_t>(q.value(1).toLongLong())});
  }
  const std::set<std::string> newest = NewestFinishedOfEachChannel(rows, root, run.in_use);
  const std::int64_t recent = clocks_.wall() - kKeepRecentSeconds;
  const std::int64_t steady_now = clocks_.steady();
  bool reached = false;
  for (const FilesRow& row : rows) {
    if (stop_) return result;
    const std::string& path = row.path;
    if (run.in_use.count(path) || newest.count(path)) continue;
    // The row still names a regular recording of ours, not a link put there since.
    struct stat st{};
    if (path.compare(0, root.size(), root) != 0 || !IsRecordingPath(std::string_view(path).substr(root.size())) ||
        ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !FolderReachedWithoutLinks(path, root, canonical_root))
      continue;
    // With the wall clock at 10000, `recent` is 6400: a file modified at 6400 or later stays, also
    // one dated ahead of the clock. The steady clock's answer can only keep more files, never free
    // one the first test keeps.
    if (st.st_mtim.tv_sec >= recent || written_.WrittenWithin(path, steady_now, kKeepRecentSeconds)) continue;
    // A file that cannot be removed is passed over uncounted, and the next oldest is tried.
    if (::unlink(path.c_str()) != 0) continue;
    ++result.deleted;
    result.freed += row.size;
    result.deleted_files.push_back({path, row.size});
    // Measured afresh rather than reckoned from row.size, since recorders may be filling the drive
    // meanwhile.
    free = drives_.FreeBytes(run.record_folder);
    if (free == DiskSpace::kUnknown) return result;
    result.free = free;
    if (free > threshold) {
      reached = true;
      break;
    }
  }
  // Reached only by running out of rows or by meeting the reserve; a stop or an unreadable free
  // space returned earlier with the flag still false.
  result.reserve_unreachable = !reached;
  return result;
}

}  // namespace palomer
