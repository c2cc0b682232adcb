// The program's database connection: MapDB.db (SQLite through Qt SQL) with
// the tables SceneInfo, EmapChnlInfo, FILES and UserList, created when
// missing. A new database holds the built-in administrator "Admin" with no
// password yet (the operator chooses it on first start).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QSqlError;

namespace palomer {

constexpr const char* kAdminUserName = "Admin";
constexpr int kAllRights = 0x3FF;

// The database's own words for an error, else the driver's.
std::string DatabaseReason(const QSqlError& e);

// Begins a transaction that writes on `c`: it takes the database's write
// lock at once, waiting for it as the connection's busy timeout allows, so
// that another connection's commit (the log's folding begins each cycle of
// the log with one) cannot come between what the transaction reads and its
// first write, which would then fail at once with "database is locked".
// False, with `error` (when given) set, when the lock was not had.
bool BeginWriting(const QSqlDatabase& c, QSqlError* error = nullptr);

class CADOInterface {
 public:
  CADOInterface();
  ~CADOInterface();
  CADOInterface(const CADOInterface&) = delete;
  CADOInterface& operator=(const CADOInterface&) = delete;

  // Why an open failed: the file is there but holds no whole database (no
  // bytes at all, or bytes that are no database or a damaged one), or it
  // could not be reached at all (no such folder, no permission, locked, an
  // input or output error).
  enum class Failure { kNone, kDamaged, kUnreachable };

  // Opens (creating when missing) the database file at `path`, readable by
  // the user only, and creates the missing tables. False with `error` set
  // to the reason (the system's or the database's own words, without the
  // path) when it cannot, and `failure` to why.
  bool Open(const std::string& path, std::string* error = nullptr, Failure* failure = nullptr);
  bool IsOpen() const;
  // Before Open: the connection never copies the database's write-ahead
  // log into the file itself, neither after a commit nor at its close
  // (which leaves the log as it is instead of removing it), so that
  // neither a save nor the close at exit waits for that copy's flush:
  // LogFolding makes it on a thread of its own.
  void LeaveLogAtClose() { checkpoint_at_close_ = false; }
  void Close();
  // The database's own quick check of the open file (every page and record
  // readable). False with `problem` set to its first finding when it fails
  // (`failure` kDamaged), or to why the check could not run (kUnreachable
  // when the file could not be read, kDamaged when the engine found it
  // damaged).
  bool QuickCheck(std::string* problem, Failure* failure = nullptr) const;

  // The connection for queries of other code; invalid while closed.
  QSqlDatabase GetConnection() const;
  const std::string& path() const { return path_; }

  // A file as the system knows it (device, inode).
  using FileId = std::pair<std::uint64_t, std::uint64_t>;

 private:
  bool CreateTables(std::string* error, Failure* failure);

  QString name_;
  std::string path_;
  bool checkpoint_at_close_ = true;
  std::optional<FileId> file_id_;  // while open
};

}  // namespace palomer
