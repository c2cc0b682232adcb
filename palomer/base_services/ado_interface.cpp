#include "base_services/ado_interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace palomer {
namespace {

const char* const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "SceneInfo" ("KEY" INTEGER, "TYPE" INTEGER, "INDEX_KEY" INTEGER,
         "NAME" TEXT, "REMARK" TEXT, "BMP_OLE" BLOB))",
    R"(CREATE TABLE IF NOT EXISTS "EmapChnlInfo" ("KEY" INTEGER, "INDEX_KEY" INTEGER, "CHNL_KEY" INTEGER,
         "X_POS" INTEGER, "Y_POS" INTEGER, "NAME" TEXT, "REMARK" TEXT))",
    R"(CREATE TABLE IF NOT EXISTS "FILES" ("FILE" TEXT, "SIZE" INTEGER, "CTIME" INTEGER))",
};

// User names are unique ignoring letter case; PASSWORD holds a salted hash
// (empty: no password set, nobody can log in with it).
const char* const kUserTable =
    R"(CREATE TABLE "UserList" ("USERNAME" TEXT NOT NULL UNIQUE COLLATE NOCASE,
         "PASSWORD" TEXT NOT NULL DEFAULT '', "AUTH" INTEGER, "TYPE" INTEGER))";

// The database's own words when it gave any (without Qt's driver text).
std::string Describe(const QSqlError& e) {
  const QString own = e.databaseText().trimmed();
  return (own.isEmpty() ? e.text().trimmed() : own).toStdString();
}

// The smallest file the database engine writes: one page of the smallest size.
constexpr off_t kSmallestDatabase = 512;

// The database engine's codes for a file that is no database or a damaged one.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

CADOInterface::Failure FailureOf(const QSqlError& e) {
  bool number = false;
  const int code = e.nativeErrorCode().toInt(&number);
  return number && (code == kSqliteCorrupt || code == kSqliteNotADatabase) ? CADOInterface::Failure::kDamaged
                                                                            : CADOInterface::Failure::kUnreachable;
}

// Sets `error` and `failure` from `e`; returns false.
bool Fail(const QSqlError& e, std::string* error, CADOInterface::Failure* failure) {
  if (error) *error = Describe(e);
  if (failure) *failure = FailureOf(e);
  return false;
}

// The connection's engine handle, when the driver is the SQLite one.
sqlite3* HandleOf(const QSqlDatabase& db) {
  const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
  if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(v.constData());
}

// A close does not copy the log into the file: the log stays for the next
// open, which reads it as it is.
void SkipCheckpointAtClose(const QSqlDatabase& db) {
  if (sqlite3* handle = HandleOf(db)) sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// A file as the system knows it: its device and inode.
std::optional<CADOInterface::FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return CADOInterface::FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The database files the process's connections have open, with how many.
// Closing any descriptor of a file gives up every lock the process holds
// on it, among them those the engine holds for its connections: the shared
// lock that keeps another program's close of the database from taking the
// write-ahead log away under them. A file held open is therefore never
// opened and closed beside them.
std::mutex g_open_files_mutex;
std::map<CADOInterface::FileId, int>& OpenFiles() {
  static std::map<CADOInterface::FileId, int> files;
  return files;
}

bool HeldOpen(const std::optional<CADOInterface::FileId>& id) {
  const std::lock_guard lock(g_open_files_mutex);
  return id && OpenFiles().count(*id) > 0;
}

// Makes the file when missing (readable by the user only: it holds
// password hashes) and refuses one too short to be a database; false with
// `error` and `failure` set when it cannot be reached or is too short.
bool CheckFile(const std::string& path, std::string* error, CADOInterface::Failure* failure) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The engine takes a file of no bytes (or of one) for a new database and
  // writes over it; every database it writes holds at least one page. A
  // file that was there with less has lost what it held.
  struct stat st {};
  if (!made && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kSmallestDatabase) {
    ::close(fd);
    if (error)
      *error = st.st_size == 0 ? std::string("the file is empty")
                               : "the file holds " + std::to_string(st.st_size) + " bytes, too few for a database";
    if (failure) *failure = CADOInterface::Failure::kDamaged;
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

}  // namespace

bool BeginWriting(const QSqlDatabase& c, QSqlError* error) {
  QSqlQuery q(c);
  if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
  if (error) *error = q.lastError();
  return false;
}

std::string DatabaseReason(const QSqlError& e) {
  const QString words = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
  return words.isEmpty() ? std::string("unknown database error") : words.toStdString();
}

CADOInterface::CADOInterface() {
  static std::atomic<int> counter{0};
  name_ = QStringLiteral("palomer-db-%1").arg(counter.fetch_add(1));
}

CADOInterface::~CADOInterface() {
  Close();
  if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

bool CADOInterface::Open(const std::string& path, std::string* error, Failure* failure) {
  Close();
  path_ = path;
  if (failure) *failure = Failure::kUnreachable;
  // A file another connection of the process has open is a database; a
  // descriptor of it is never closed beside that connection.
  if (!HeldOpen(IdOf(path)) && !CheckFile(path, error, failure)) return false;

  QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  if (!db.isValid()) {
    if (error) *error = "the SQLite driver of Qt is not available";
    return false;
  }
  db.setDatabaseName(QString::fromStdString(path));
  if (!db.open()) return Fail(db.lastError(), error, failure);
  // Commits are appended to a write-ahead log: one flush each (the
  // rollback journal took four or five), and a program cut while it
  // flushes keeps what it had written, which the next open finds again.
  // Where the log cannot be kept, the rollback journal stays, and EXTRA
  // then flushes the folder after the journal is removed, so that a power
  // cut cannot bring it back to roll the last commit back. Readers never
  // wait for a writer in the log; a writer waits for another up to 5 s.
  // A log that was folded into the file is cut back to what the next
  // commit writes into it. What a write frees is zeroed only where it
  // costs no write of its own (in the pages written anyway): a row's
  // passwords are, a replaced picture's pages are only given back.
  // A connection that leaves the log at its close leaves its folding to
  // LogFolding too: its commits are never followed by a checkpoint.
  {
    QSqlQuery q(db);
    QStringList pragmas{QStringLiteral("PRAGMA synchronous = EXTRA"), QStringLiteral("PRAGMA journal_mode = WAL"),
                        QStringLiteral("PRAGMA busy_timeout = 5000"), QStringLiteral("PRAGMA journal_size_limit = 0"),
                        QStringLiteral("PRAGMA secure_delete = FAST")};
    if (!checkpoint_at_close_) pragmas << QStringLiteral("PRAGMA wal_autocheckpoint = 0");
    for (const QString& pragma : pragmas) {
      if (q.exec(pragma)) continue;
      const QSqlError e = q.lastError();
      q.finish();
      db.close();
      return Fail(e, error, failure);
    }
  }
  if (!checkpoint_at_close_) SkipCheckpointAtClose(db);
  if (!CreateTables(error, failure)) {
    db.close();
    return false;
  }
  file_id_ = IdOf(path);
  if (file_id_) {
    const std::lock_guard lock(g_open_files_mutex);
    ++OpenFiles()[*file_id_];
  }
  if (failure) *failure = Failure::kNone;
  return true;
}

bool CADOInterface::CreateTables(std::string* error, Failure* failure) {
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  QSqlQuery q(db);
  // A file that is not a database fails here, on its first read.
  if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='UserList'")) ||
      !q.next())
    return Fail(q.lastError(), error, failure);
  const bool have_users = q.value(0).toInt() > 0;
  q.finish();
  if (!db.transaction()) return Fail(db.lastError(), error, failure);
  bool ok = true;
  for (const char* sql : kTables) ok = ok && q.exec(QString::fromUtf8(sql));
  if (ok && !have_users) {
    ok = q.exec(QString::fromUtf8(kUserTable)) &&
         q.prepare(QStringLiteral(R"(INSERT INTO "UserList" ("USERNAME", "PASSWORD", "AUTH", "TYPE")
                                     VALUES (?, '', ?, 0))")) ;
    if (ok) {
      q.addBindValue(QString::fromUtf8(kAdminUserName));
      q.addBindValue(kAllRights);
      ok = q.exec();
    }
  }
  if (!ok) {
    const QSqlError e = q.lastError();
    db.rollback();
    return Fail(e, error, failure);
  }
  if (!db.commit()) return Fail(db.lastError(), error, failure);
  return true;
}

bool CADOInterface::QuickCheck(std::string* problem, Failure* failure) const {
  if (failure) *failure = Failure::kDamaged;
  QSqlQuery q(GetConnection());
  // One row "ok" for a whole file, else one row per finding; a check that
  // cannot run says why.
  if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) return Fail(q.lastError(), problem, failure);
  const QString first = q.value(0).toString();
  if (first == QStringLiteral("ok")) {
    if (failure) *failure = Failure::kNone;
    return true;
  }
  if (problem) *problem = first.toStdString();
  return false;
}

bool CADOInterface::IsOpen() const {
  return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void CADOInterface::Close() {
  if (QSqlDatabase::contains(name_)) {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
  }
  if (file_id_) {
    const std::lock_guard lock(g_open_files_mutex);
    auto it = OpenFiles().find(*file_id_);
    if (it != OpenFiles().end() && --it->second <= 0) OpenFiles().erase(it);
    file_id_.reset();
  }
}

QSqlDatabase CADOInterface::GetConnection() const {
  if (!QSqlDatabase::contains(name_)) return QSqlDatabase();
  return QSqlDatabase::database(name_, false);
}

}  // namespace palomer
