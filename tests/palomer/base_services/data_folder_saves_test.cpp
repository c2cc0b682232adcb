#include "base_services/data_folder_saves.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base_services/ado_interface.h"
#include "base_services/database_writer.h"
#include "core/users/user_store.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;

// A save that waits until the test lets it go, as on a drive that holds
// its flush.
class HeldSave {
 public:
  DataFolderSaves::Work Work(bool result, std::string error = std::string()) {
    return [this, result, error](std::string* why) {
      std::unique_lock lock(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      *why = error;
      return result;
    };
  }
  bool WaitStarted() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
};

// A slow save of one file holds neither the caller nor another file's
// save; the saves of one file run in the order given; a result reaches its
// `done` only when the caller hands the results on, on the caller's thread,
// failures with their reason; the wait ends at its deadline while a save
// is still held.
TEST(DataFolderSaves, EachFileSavesOnItsOwnLaneAndTellsWhatCameOfItWhenHandedOn) {
  std::atomic<int> wakes{0};
  DataFolderSaves saves([&] { ++wakes; });
  HeldSave held;
  std::vector<std::string> told;
  const auto caller = std::this_thread::get_id();
  const auto tell = [&](std::string name) {
    return [&, name](bool saved, const std::string& error) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      told.push_back(name + (saved ? " saved" : " failed: " + error));
    };
  };
  saves.Post("MapDB.db", held.Work(true), tell("map"));
  std::vector<int> order;
  for (int i = 0; i < 3; ++i)
    saves.Post("list.dat", [&order, i](std::string*) {
      order.push_back(i);
      return true;
    }, i == 2 ? tell("list") : DataFolderSaves::Done{});
  saves.Post("Alarm.dat", [](std::string* error) {
    *error = "No space left on device";
    return false;
  }, tell("alarm"));
  ASSERT_TRUE(held.WaitStarted());
  EXPECT_FALSE(saves.WaitUntil(DataFolderSaves::Clock::now() + 300ms)) << "the held save ended";
  EXPECT_TRUE(saves.UnderWay());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(told.empty()) << "told before handed on";
  saves.DeliverResults();
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"alarm failed: No space left on device", "list saved"}));
  EXPECT_GE(wakes.load(), 1);
  held.Release();
  EXPECT_TRUE(saves.WaitUntil(DataFolderSaves::Clock::now() + 10s));
  EXPECT_FALSE(saves.UnderWay());
  told.clear();
  saves.DeliverResults();
  EXPECT_EQ(told, std::vector<std::string>{"map saved"});
}

// The program is told when saves begin to be under way and, as it hands
// the results on, when none is left: it lends its held-back descriptors
// for that time.
TEST(DataFolderSaves, TellsWhenSavesAreUnderWayAndWhenNoneIsLeft) {
  DataFolderSaves saves;
  std::vector<bool> busy;
  saves.SetBusyHook([&](bool b) { busy.push_back(b); });
  HeldSave held;
  saves.Post("list.dat", held.Work(true));
  saves.Post("MapDB.db", [](std::string*) { return true; }, [](bool, const std::string&) {});
  EXPECT_EQ(busy, std::vector<bool>{true});
  ASSERT_TRUE(held.WaitStarted());
  saves.DeliverResults();
  EXPECT_EQ(busy, std::vector<bool>{true}) << "told idle while a save runs";
  held.Release();
  ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  saves.Post("list.dat", [](std::string*) { return true; });
  ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
  EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
}

// Without the program's saves (a run that has none) a save runs at once.
TEST(DataFolderSaves, WithoutSavesASaveRunsAtOnce) {
  bool ran = false;
  bool result = false;
  SaveInDataFolder(nullptr, "list.dat", [&](std::string*) { return ran = true; },
                   [&](bool saved, const std::string&) { result = saved; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(result);
}

// The database's writer commits through a connection of its own thread;
// the window's connection reads what it committed, and reads while a
// write of the writer's is held.
TEST(DataFolderSaves, TheDatabaseWriterCommitsOffTheCallersThreadWhileItsConnectionReads) {
  const std::string path = palomer::test::ScratchDir("db_writer") + "/MapDB.db";
  CADOInterface db;
  ASSERT_TRUE(db.Open(path));
  DataFolderSaves saves;
  HeldSave held;
  {
    DatabaseWriter writer(saves, path);
    bool saved = false;
    writer.Post([&](CADOInterface& own, std::string* error) {
      EXPECT_NE(&own, &db);
      QSqlDatabase c = own.GetConnection();
      if (!c.transaction()) return false;
      QSqlQuery q(c);
      const bool ok = q.exec(QStringLiteral(R"(INSERT INTO "FILES" ("FILE", "SIZE", "CTIME") VALUES ('a', 1, 2))"));
      q.finish();
      // Held inside its write: the other connection still reads.
      held.Work(true)(error);
      return ok && c.commit();
    }, [&](bool ok, const std::string&) { saved = ok; });
    ASSERT_TRUE(held.WaitStarted());
    EXPECT_TRUE(UserStore(&db, 1000).AdminNeedsPassword()) << "a read waited for the writer";
    held.Release();
    ASSERT_TRUE(saves.WaitUntil(DataFolderSaves::Clock::now() + 10s));
    saves.DeliverResults();
    EXPECT_TRUE(saved);
  }
  EXPECT_TRUE(saves.WaitUntil(DataFolderSaves::Clock::now() + 10s));
  QSqlQuery q(db.GetConnection());
  ASSERT_TRUE(q.exec(QStringLiteral(R"(SELECT count(*) FROM "FILES")")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);
}

}  // namespace
}  // namespace palomer
