#include "base_services/log_folding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base_services/ado_interface.h"
#include "base_services/data_folder_saves.h"
#include "base_services/database_start.h"
#include "base_services/database_writer.h"
#include "base_services/flush_gate_vfs.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kPicture = 300 * 1024;
// A log cut and begun anew: its header and one page.
constexpr long long kBegunLog = 32 + 24 + 4096;

long long SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

// Appends scenes `first`..`first + count - 1` (a picture of kPicture bytes
// each) in one commit through `db`.
void AddScenes(CADOInterface& db, int first, int count) {
  QSqlDatabase c = db.GetConnection();
  ASSERT_TRUE(c.transaction());
  {
    QSqlQuery q(c);
    for (int i = first; i < first + count; ++i) {
      ASSERT_TRUE(q.prepare(R"(INSERT INTO "SceneInfo" ("KEY", "NAME", "BMP_OLE") VALUES (?, ?, ?))"));
      q.addBindValue(i);
      q.addBindValue(QStringLiteral("scene %1").arg(i));
      q.addBindValue(QByteArray(kPicture, static_cast<char>('a' + i % 26)));
      ASSERT_TRUE(q.exec());
    }
  }
  ASSERT_TRUE(c.commit());
}

// A database as the program leaves it: its commits still in the log
// beside it, none copied into the file.
std::string DatabaseWithItsLog(const std::string& name, int scenes) {
  const std::string path = palomer::test::ScratchDir(name) + "/MapDB.db";
  CADOInterface db;
  db.LeaveLogAtClose();
  EXPECT_TRUE(db.Open(path));
  AddScenes(db, 0, scenes);
  return path;
}

// The scene keys the database file alone holds (without its log): read
// from a copy of the file by the sqlite3 program.
std::string KeysInTheFileAlone(const std::string& path) {
  const std::string copy = fs::path(path).parent_path().string() + "/alone/MapDB.db";
  fs::create_directories(fs::path(copy).parent_path());
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  std::string out;
  EXPECT_EQ(palomer::test::RunCommand({"sqlite3", copy, R"(SELECT group_concat("KEY") FROM "SceneInfo")"}, &out), 0)
      << out;
  return out;
}

// Folding copies the log into the file and then cuts it to nothing (and
// begins it anew with one page that changes nothing): the file alone holds
// every commit.
TEST(LogFolding, TheLogIsCopiedIntoTheFileAndCutToNothing) {
  const std::string path = DatabaseWithItsLog("fold_cut", 8);
  ASSERT_GT(SizeOf(path + "-wal"), 8LL * kPicture);
  LogFolding folding(path);
  ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 30s));
  EXPECT_LE(SizeOf(path + "-wal"), kBegunLog);
  EXPECT_EQ(folding.Done().cuts, 1);
  EXPECT_EQ(folding.Done().error, "");
  EXPECT_EQ(KeysInTheFileAlone(path), "0,1,2,3,4,5,6,7\n");
}

// A flush of the fold's copy holds no writer: while it waits (as on a slow
// drive), a writer as the program's (which would wait for another writer
// up to 5 s, and fail after) commits at once; the next fold takes what it
// wrote.
TEST(LogFolding, AWriterCommitsWhileAFoldsFlushWaits) {
  const std::string path = DatabaseWithItsLog("fold_writer", 4);
  std::mutex mutex;
  std::condition_variable changed;
  bool flushing = false;
  bool release = false;
  LogFolding::Hooks hooks;
  hooks.before_flush = [&] {
    std::unique_lock lock(mutex);
    flushing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  LogFolding folding(path, hooks);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return flushing; }));
  }
  CADOInterface writer;
  writer.LeaveLogAtClose();
  ASSERT_TRUE(writer.Open(path));
  AddScenes(writer, 100, 1);
  {
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(release);
    release = true;
  }
  changed.notify_all();
  folding.Fold();
  ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 30s));
  EXPECT_LE(SizeOf(path + "-wal"), kBegunLog);
  EXPECT_EQ(KeysInTheFileAlone(path), "0,1,2,3,100\n");
}

// A commit that comes between the copy and the cut (here another program's,
// the sqlite3 program's) is not copied by the cut, which would hold every
// writer for its flush: its flush is refused, the log stays, and the fold
// tried again a little later takes the commit and cuts the log.
TEST(LogFolding, ACommitBetweenTheCopyAndTheCutIsFoldedByTheNextTryNotByTheCut) {
  const std::string path = DatabaseWithItsLog("fold_race", 2);
  std::atomic<int> committed{-1};
  LogFolding::Hooks hooks;
  hooks.before_cut = [&] {
    if (committed.load() != -1) return;
    std::string out;
    committed = palomer::test::RunCommand(
        {"sqlite3", path, R"(INSERT INTO "SceneInfo" ("KEY", "BMP_OLE") VALUES (50, zeroblob(200000)))"}, &out);
  };
  LogFolding folding(path, hooks);
  ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 60s));
  EXPECT_EQ(committed.load(), 0);
  const LogFolding::Tally tally = folding.Done();
  EXPECT_GE(tally.refused_flushes, 1);
  EXPECT_GE(tally.folds, 2);
  EXPECT_EQ(tally.cuts, 1);
  EXPECT_EQ(tally.error, "");
  EXPECT_LE(SizeOf(path + "-wal"), kBegunLog);
  EXPECT_EQ(KeysInTheFileAlone(path), "0,1,50\n");
}

// After a fold the log's next cycle is begun, so that a writer's next
// commit (as the program's writer makes it: synchronous EXTRA, no
// checkpoint of its own) flushes once, as into a log that holds commits;
// into a log only cut it would flush twice (the log's header first).
TEST(LogFolding, AfterAFoldTheNextCommitFlushesOnce) {
  const std::string path = DatabaseWithItsLog("fold_one_flush", 2);
  LogFolding folding(path);
  ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(folding.Done().cycles_opened, 1);
  // The writer: a connection through the flush gate, whose flushes this
  // thread counts.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, FlushGateVfsName()), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA synchronous = EXTRA; PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
            SQLITE_OK);
  int flushes = 0;
  FlushGate counting;
  counting.before = [&] { ++flushes; };
  SetThreadFlushGate(&counting);
  const auto commit_flushes = [&](int key) {
    flushes = 0;
    const std::string insert = "INSERT INTO \"SceneInfo\" (\"KEY\", \"BMP_OLE\") VALUES (" + std::to_string(key) +
                               ", zeroblob(10000))";
    EXPECT_EQ(sqlite3_exec(writer, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
    return flushes;
  };
  EXPECT_EQ(commit_flushes(10), 1);
  int log = 0;
  int copied = 0;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(writer, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &copied), SQLITE_OK);
  EXPECT_EQ(commit_flushes(11), 2) << "a commit into a cut log";
  SetThreadFlushGate(nullptr);
  sqlite3_close_v2(writer);
}

// A reader that still reads an older state keeps the log from being cut
// (it may still read from it); once it is done, a later try cuts it.
TEST(LogFolding, AReaderInTheWayLeavesTheLogUntilItIsDone) {
  const std::string path = DatabaseWithItsLog("fold_reader", 3);
  CADOInterface reader;
  ASSERT_TRUE(reader.Open(path));
  QSqlDatabase c = reader.GetConnection();
  ASSERT_TRUE(c.transaction());
  auto q = std::make_unique<QSqlQuery>(c);
  ASSERT_TRUE(q->exec(R"(SELECT count(*) FROM "SceneInfo")") && q->next());
  LogFolding folding(path);
  // The first fold copies, but cannot cut under the reader.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (folding.Done().folds == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(folding.Done().cuts, 0);
  EXPECT_GT(SizeOf(path + "-wal"), 0);
  q.reset();
  ASSERT_TRUE(c.commit());
  ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(folding.Done().cuts, 1);
  EXPECT_LE(SizeOf(path + "-wal"), kBegunLog);
}

// A database with its log beside it (as the program left it) and one
// without (as another program made it, in its rollback journal mode) open
// as they are: nothing moved aside, every row there; folding then leaves
// the file whole with an empty log.
TEST(LogFolding, AnExistingDatabaseOpensAsItIsWithOrWithoutItsLog) {
  for (const bool with_log : {true, false}) {
    SCOPED_TRACE(with_log ? "with its log" : "without a log");
    std::string path;
    if (with_log) {
      path = DatabaseWithItsLog("fold_open_log", 3);
      ASSERT_GT(SizeOf(path + "-wal"), 0);
    } else {
      path = palomer::test::ScratchDir("fold_open_plain") + "/MapDB.db";
      std::string out;
      ASSERT_EQ(palomer::test::RunCommand(
                    {"sqlite3", path,
                     R"(CREATE TABLE "SceneInfo" ("KEY" INTEGER, "TYPE" INTEGER, "INDEX_KEY" INTEGER, "NAME" TEXT,
                          "REMARK" TEXT, "BMP_OLE" BLOB);
                        INSERT INTO "SceneInfo" ("KEY", "BMP_OLE") VALUES (0, zeroblob(1000)), (1, zeroblob(1000)),
                          (2, zeroblob(1000));)"},
                    &out),
                0)
          << out;
      ASSERT_FALSE(fs::exists(path + "-wal"));
    }
    CADOInterface db;
    db.LeaveLogAtClose();
    const DatabaseStart start = OpenCheckedDatabase(&db, path, std::time(nullptr));
    ASSERT_TRUE(start.open) << start.error;
    EXPECT_FALSE(start.renewed);
    EXPECT_EQ(start.damage, "");
    QSqlQuery q(db.GetConnection());
    ASSERT_TRUE(q.exec(R"(SELECT group_concat("KEY") FROM "SceneInfo")") && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("0,1,2"));
    q.finish();
    LogFolding folding(path);
    ASSERT_TRUE(folding.WaitIdle(std::chrono::steady_clock::now() + 30s));
    EXPECT_LE(SizeOf(path + "-wal"), kBegunLog);
    EXPECT_EQ(KeysInTheFileAlone(path), "0,1,2\n");
  }
}

// The database's writer folds what its works commit, off its lane: after
// a commit the log is cut (and begun anew) while the writer is still there.
TEST(LogFolding, TheDatabaseWriterFoldsWhatItCommits) {
  const std::string path = palomer::test::ScratchDir("fold_writer_lane") + "/MapDB.db";
  CADOInterface db;
  db.LeaveLogAtClose();
  ASSERT_TRUE(db.Open(path));
  DataFolderSaves saves;
  DatabaseWriter writer(saves, path);
  bool saved = false;
  writer.Post([](CADOInterface& own, std::string*) {
    AddScenes(own, 0, 4);
    return true;
  }, [&](bool ok, const std::string&) { saved = ok; });
  ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 30s));
  EXPECT_TRUE(saved);
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (SizeOf(path + "-wal") > kBegunLog) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << SizeOf(path + "-wal");
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(KeysInTheFileAlone(path), "0,1,2,3\n");
}

}  // namespace
}  // namespace palomer
