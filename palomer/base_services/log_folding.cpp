#include "base_services/log_folding.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "base_services/flush_gate_vfs.h"

namespace palomer {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The waits before each try again of a fold that left the log uncut (a
// reader or a writer was in the way); a new request starts them over.
constexpr std::chrono::milliseconds kRetryWaits[] = {200ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms};

// The number `sql` answers on `db` (a pragma's), or -1.
long long Number(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  long long number = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    number = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return number;
}

}  // namespace

struct LogFolding::State {
  State(std::string p, Hooks h) : path(std::move(p)), hooks(std::move(h)) {}

  // The folding thread.
  void Run();

  const std::string path;
  const Hooks hooks;
  mutable std::mutex mutex;
  std::condition_variable wake;
  mutable std::condition_variable idle;
  bool stop = false;
  bool asked = true;  // the fold at start
  bool busy = false;
  // Written by the folding thread, read under `mutex` after a fold.
  int cuts = 0;
  int cycles_opened = 0;
  std::size_t tries = 0;
  std::optional<Clock::time_point> retry_at;
  Tally tally;

 private:
  // One fold; true when it left nothing to fold (the log cut, or nothing
  // committed since the last fold, or no log kept), false when it is to be
  // tried again, with `error` set when it failed.
  bool FoldOnce(std::string* error);
  // After a cut: the log's next cycle begun (see OpenNextCycle's comment).
  void OpenNextCycle();
  // The connection's count of other connections' commits, or -1.
  long long DataVersion();
  bool Open(std::string* error);
  void Close();

  // Used on the folding thread only.
  sqlite3* db_ = nullptr;
  FlushGate gate_;
  // DataVersion() when the last fold left nothing to fold.
  std::optional<long long> folded_at_;
};

bool LogFolding::State::Open(std::string* error) {
  const char* vfs = FlushGateVfsName();
  if (!vfs) {
    *error = "the database engine has no file layer";
    return false;
  }
  // The database is there: the window's connection made it.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, vfs);
  if (rc != SQLITE_OK) {
    *error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    return false;
  }
  // No waits for locks; the close leaves the log as it is (nothing to
  // flush); a checkpoint flushes what it copied.
  sqlite3_busy_timeout(db_, 0);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (sqlite3_exec(db_, "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 0", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    Close();
    return false;
  }
  return true;
}

void LogFolding::State::Close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
  folded_at_.reset();
}

long long LogFolding::State::DataVersion() { return Number(db_, "PRAGMA data_version"); }

// The first commit of a log's cycle writes the log's header and flushes it
// before its own pages, so that a power cut can never join the new header
// to pages the cycle before left in the file: a save that came first after
// a cut would flush twice. The next cycle is therefore begun at once after
// the cut, by a commit of this connection that changes nothing (the
// database's user version written as it is) and flushes nothing, and the
// log is then flushed here, holding nobody. Nothing of the cycle before is
// left in the cut log for the header to be joined to (the file systems
// give a cut file's blocks to nothing else before the cut is kept, and the
// flush here or the next save's keeps it), and a save after it appends to
// the cycle and flushes once. A writer that came between the cut and that
// commit began the cycle itself, with its own two flushes.
void LogFolding::State::OpenNextCycle() {
  const long long version = Number(db_, "PRAGMA user_version");
  if (version < 0) return;
  sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  const std::string same = "PRAGMA user_version = " + std::to_string(version);
  if (sqlite3_exec(db_, same.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) ++cycles_opened;
  sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  const int fd = ::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool LogFolding::State::FoldOnce(std::string* error) {
  if (!db_ && !Open(error)) return false;
  // Nobody committed since the last fold left nothing to fold.
  const long long version = DataVersion();
  if (version < 0) {
    *error = sqlite3_errmsg(db_);
    Close();
    return false;
  }
  if (folded_at_ == version) return true;
  int log = -1;
  int copied = -1;
  int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
  if (rc != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    Close();
    return false;
  }
  // No log (the database keeps a rollback journal).
  if (log < 0) {
    folded_at_ = version;
    return true;
  }
  // A reader still reads from the log what the file does not hold yet.
  if (copied < log) return false;
  if (hooks.before_cut) hooks.before_cut();
  const int refused = gate_.refused;
  gate_.refuse = true;
  rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &copied);
  gate_.refuse = false;
  if (rc == SQLITE_BUSY) return false;
  if (rc != SQLITE_OK) {
    // A commit came since the copy (its flush refused), or an error: the
    // connection is made anew for the next fold.
    if (gate_.refused == refused) *error = sqlite3_errmsg(db_);
    Close();
    return false;
  }
  ++cuts;
  OpenNextCycle();
  folded_at_ = version;
  return true;
}

void LogFolding::State::Run() {
  gate_.before = hooks.before_flush;
  SetThreadFlushGate(&gate_);
  std::unique_lock lock(mutex);
  for (;;) {
    if (retry_at)
      wake.wait_until(lock, *retry_at, [&] { return stop || asked; });
    else
      wake.wait(lock, [&] { return stop || asked; });
    if (stop) break;
    if (!asked && (!retry_at || Clock::now() < *retry_at)) continue;
    if (asked) tries = 0;
    asked = false;
    retry_at.reset();
    busy = true;
    lock.unlock();
    std::string error;
    const bool done = FoldOnce(&error);
    lock.lock();
    busy = false;
    ++tally.folds;
    tally.cuts = cuts;
    tally.refused_flushes = gate_.refused;
    tally.cycles_opened = cycles_opened;
    tally.error = error;
    if (!done && tries < std::size(kRetryWaits)) retry_at = Clock::now() + kRetryWaits[tries++];
    idle.notify_all();
  }
  lock.unlock();
  Close();
  SetThreadFlushGate(nullptr);
}

LogFolding::LogFolding(std::string path, Hooks hooks)
    : state_(std::make_shared<State>(std::move(path), std::move(hooks))) {
  thread_ = std::thread([state = state_] { state->Run(); });
}

LogFolding::~LogFolding() {
  bool busy = false;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stop = true;
    busy = state_->busy;
  }
  state_->wake.notify_all();
  // A thread that waits ends at once; one in a fold ends once its fold has
  // (it holds what it uses), or with the process.
  if (busy)
    thread_.detach();
  else
    thread_.join();
}

void LogFolding::Fold() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->asked = true;
  }
  state_->wake.notify_all();
}

LogFolding::Tally LogFolding::Done() const {
  const std::lock_guard lock(state_->mutex);
  return state_->tally;
}

bool LogFolding::WaitIdle(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_until(lock, deadline,
                                 [&] { return !state_->asked && !state_->busy && !state_->retry_at; });
}

}  // namespace palomer
