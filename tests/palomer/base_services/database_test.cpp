#include <sys/stat.h>

#include <QSqlQuery>
#include <QVariant>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "base_services/ado_interface.h"
#include "base_services/database_start.h"
#include "base_services/lang_texts.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_tables.h"
#include "base_services/le_bytes.h"
#include "core/users/user_store.h"
#include "file_override.h"
#include "state_file_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

QByteArray Bmp(std::uint32_t claimed, std::size_t held) {
  QByteArray b(static_cast<qsizetype>(held), 0x42);
  if (held >= 6) {
    b[0] = 'B';
    b[1] = 'M';
    le::Put32(reinterpret_cast<std::uint8_t*>(b.data()) + 2, claimed);
  }
  return b;
}

TEST(Database, CreatesTablesAndAdminOnceUserOnly) {
  const std::string path = palomer::test::ScratchDir("db_create") + "/MapDB.db";
  {
    CADOInterface db;
    std::string error;
    ASSERT_TRUE(db.Open(path, &error)) << error;
    EXPECT_TRUE(db.IsOpen());
    QSqlQuery q(db.GetConnection());
    ASSERT_TRUE(q.exec("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    QStringList tables;
    while (q.next()) tables << q.value(0).toString();
    EXPECT_EQ(tables, QStringList({"EmapChnlInfo", "FILES", "SceneInfo", "UserList"}));
    ASSERT_TRUE(q.exec(R"(SELECT "USERNAME", "PASSWORD", "AUTH", "TYPE" FROM "UserList")"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Admin");
    EXPECT_EQ(q.value(1).toString(), "");
    EXPECT_EQ(q.value(2).toInt(), 0x3FF);
    EXPECT_EQ(q.value(3).toInt(), 0);
    EXPECT_FALSE(q.next());
    // The administrator's row is made once: deleting it is not undone by reopening.
    ASSERT_TRUE(q.exec(R"(DELETE FROM "UserList")"));
    db.Close();
    EXPECT_FALSE(db.IsOpen());
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  CADOInterface again;
  ASSERT_TRUE(again.Open(path));
  QSqlQuery q(again.GetConnection());
  ASSERT_TRUE(q.exec(R"(SELECT count(*) FROM "UserList")"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

// Commits go to the write-ahead log, each flushed once (synchronous
// EXTRA, 3), on the first open of a new file and on every later one.
TEST(Database, CommitsGoToTheWriteAheadLogFlushedEachTime) {
  const std::string path = palomer::test::ScratchDir("db_durable") + "/MapDB.db";
  CADOInterface db;
  for (int open = 0; open < 2; ++open) {
    ASSERT_TRUE(db.Open(path)) << open;
    QSqlQuery q(db.GetConnection());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3) << open;
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal")) << open;
    q.finish();
    db.Close();
  }
}

// The program's connections leave the log at their close (nothing to
// flush at exit); the next open reads every commit from it. A plain close
// copies the log into the file and removes it, as before.
TEST(Database, AConnectionThatLeavesTheLogAtItsCloseKeepsEveryCommitForTheNextOpen) {
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "leaves the log" : "copies the log");
    const std::string dir = palomer::test::ScratchDir(leave ? "db_leave_log" : "db_copy_log");
    const std::string path = dir + "/MapDB.db";
    {
      CADOInterface db;
      if (leave) db.LeaveLogAtClose();
      ASSERT_TRUE(db.Open(path));
      ASSERT_TRUE(UserStore(&db, 1000).SetFirstAdminPassword("secret-1"));
    }
    EXPECT_EQ(std::filesystem::exists(path + "-wal"), leave);
    CADOInterface again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_TRUE(UserStore(&again, 1000).CheckUser("Admin", "secret-1").has_value());
  }
}

// A second connection's open (the database writer's, beside the window's)
// leaves the process's locks on the file as they were: another program
// that reads the database and ends (here the sqlite3 program) finds it in
// use, and leaves its write-ahead log where it is, so that what the
// connections commit afterwards is there for the next reader.
TEST(Database, AnotherConnectionsOpenKeepsTheLogFromAnotherProgramsClose) {
  const std::string path = palomer::test::ScratchDir("db_second_open") + "/MapDB.db";
  CADOInterface window;
  window.LeaveLogAtClose();
  ASSERT_TRUE(window.Open(path));
  ASSERT_TRUE(UserStore(&window, 1000).SetFirstAdminPassword("secret-1"));
  CADOInterface writer;
  writer.LeaveLogAtClose();
  ASSERT_TRUE(writer.Open(path));
  ASSERT_EQ(UserStore(&writer, 1000).AddUser("op", "pw", 1, 1), UserStore::AddResult::kAdded);
  const auto users_read_by_another = [&] {
    std::string out;
    EXPECT_EQ(palomer::test::RunCommand({"sqlite3", path, R"(SELECT group_concat("USERNAME") FROM "UserList")"}, &out),
              0);
    return out;
  };
  EXPECT_EQ(users_read_by_another(), "Admin,op\n");
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  ASSERT_EQ(UserStore(&writer, 1000).AddUser("op2", "pw", 1, 1), UserStore::AddResult::kAdded);
  EXPECT_EQ(users_read_by_another(), "Admin,op,op2\n");
}

// A damaged file is moved aside with its log: the new database never
// reads the old one's pages from it. (A log the engine finds no log of
// is emptied by the engine itself as it opens the file.)
TEST(Database, ADamagedFileGoesAsideWithItsLog) {
  const std::string dir = palomer::test::ScratchDir("db_damaged_log");
  const std::string path = dir + "/MapDB.db";
  {
    CADOInterface db;
    db.LeaveLogAtClose();
    ASSERT_TRUE(db.Open(path));
    ASSERT_TRUE(UserStore(&db, 1000).SetFirstAdminPassword("secret-1"));
  }
  const std::string log = palomer::test::ReadBytes(path + "-wal");
  ASSERT_FALSE(log.empty());
  std::filesystem::resize_file(path, 511);
  CADOInterface db;
  const DatabaseStart start = OpenCheckedDatabase(&db, path, std::time(nullptr));
  ASSERT_TRUE(start.open) << start.error;
  EXPECT_TRUE(start.renewed);
  EXPECT_TRUE(palomer::test::ReadBytes(start.moved_to + "-wal") == log) << "the log did not go with its file";
  EXPECT_TRUE(UserStore(&db, 1000).AdminNeedsPassword());
}

TEST(Database, OpenFailuresCarryADescription) {
  const std::string dir = palomer::test::ScratchDir("db_fail");
  std::ofstream(dir + "/garbage.db") << std::string(4096, 'x');
  CADOInterface db;
  std::string error;
  EXPECT_FALSE(db.Open(dir + "/garbage.db", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(db.IsOpen());
  error.clear();
  EXPECT_FALSE(db.Open(dir + "/no/such/folder/MapDB.db", &error));
  EXPECT_FALSE(error.empty());
  // Without a connection every table routine does nothing and says so.
  EMapIndex index;
  IdCounters counters;
  EXPECT_FALSE(LoadSceneTable(&db, &index, &counters));
  EXPECT_FALSE(SaveMarkTable(&db, index));
  EXPECT_FALSE(LoadSceneTable(nullptr, &index, &counters));
}

TEST(EMapTables, SaveLoadRoundTripAndEdgeValues) {
  const std::string path = palomer::test::ScratchDir("db_emap") + "/MapDB.db";
  CADOInterface db;
  ASSERT_TRUE(db.Open(path));
  EMapIndex index;
  IdCounters counters;
  ASSERT_TRUE(LoadSceneTable(&db, &index, &counters));
  EXPECT_EQ(counters.scene, -1);  // empty table: the first new scene gets KEY 0

  auto top = std::make_unique<_SceneInfo>();
  top->KEY = 4;
  le::SetText(top->NAME, "Floor 1");
  le::SetText(top->REMARK, "it's a remark");  // quotes are data
  top->picture = Bmp(64, 80);                   // longer than its header claims: 64 bytes stored
  auto child = std::make_unique<_SceneInfo>();
  child->KEY = 9;
  child->TYPE = 1;
  child->INDEX_KEY = 4;
  child->picture = Bmp(100, 50);  // shorter than claimed: its own 50 bytes
  index.scenes.push_back(std::move(top));
  index.scenes.push_back(std::move(child));
  auto mark = std::make_unique<_EmapChnlInfo>();
  mark->KEY = 2;
  mark->INDEX_KEY = 4;
  mark->CHNL_KEY = 33;
  mark->X_POS = 65535;
  mark->Y_POS = 17;
  le::SetText(mark->NAME, "Gate_Ch01");
  index.marks.push_back(std::move(mark));
  ASSERT_TRUE(SaveSceneTable(&db, index));
  ASSERT_TRUE(SaveMarkTable(&db, index));

  // Rows a reader adds by hand: a long NAME, NULL keys, a big position, an empty picture.
  QSqlQuery q(db.GetConnection());
  ASSERT_TRUE(q.exec(R"(INSERT INTO "SceneInfo" ("KEY", "NAME", "BMP_OLE") VALUES (NULL, ')" +
                     QString(40, 'n') + R"(', x'424D'))"));
  ASSERT_TRUE(q.exec(R"(INSERT INTO "SceneInfo" ("KEY", "BMP_OLE") VALUES (50, x''))"));
  ASSERT_TRUE(q.exec(R"(INSERT INTO "EmapChnlInfo" ("KEY", "X_POS", "Y_POS") VALUES (7, 65537, -1))"));

  EMapIndex back;
  IdCounters c2;
  ASSERT_TRUE(LoadSceneTable(&db, &back, &c2));
  ASSERT_TRUE(LoadMarkTable(&db, &back, &c2));
  ASSERT_EQ(back.scenes.size(), 3u);  // the row with an empty picture is dropped
  EXPECT_EQ(c2.scene, 9);             // ... and its KEY does not count
  EXPECT_EQ(back.scenes[0]->KEY, 4);
  EXPECT_STREQ(back.scenes[0]->NAME, "Floor 1");
  EXPECT_STREQ(back.scenes[0]->REMARK, "it's a remark");
  EXPECT_EQ(back.scenes[0]->picture.size(), 64u);
  EXPECT_EQ(back.scenes[1]->TYPE, 1);
  EXPECT_EQ(back.scenes[1]->INDEX_KEY, 4);
  EXPECT_EQ(back.scenes[1]->picture.size(), 50u);
  EXPECT_EQ(back.scenes[2]->KEY, 0);                        // NULL reads as 0
  EXPECT_EQ(std::string(back.scenes[2]->NAME), std::string(31, 'n'));  // cut to the field
  ASSERT_EQ(back.marks.size(), 2u);
  EXPECT_EQ(back.marks[0]->X_POS, 65535);
  EXPECT_EQ(back.marks[0]->Y_POS, 17);
  EXPECT_EQ(back.marks[0]->CHNL_KEY, 33);
  EXPECT_STREQ(back.marks[0]->NAME, "Gate_Ch01");
  EXPECT_EQ(back.marks[1]->X_POS, 1);       // 65537: its low 16 bits
  EXPECT_EQ(back.marks[1]->Y_POS, 65535);   // -1: its low 16 bits
  EXPECT_EQ(c2.mark, 7);
  ASSERT_EQ(back.videos.size(), 2u);  // one video record per mark
  EXPECT_EQ(back.videos[1]->mark, back.marks[1].get());
  EXPECT_EQ(back.videos[1]->state, 0);

  // Saving rewrites the tables to exactly the index's records, in order.
  ASSERT_TRUE(SaveSceneTable(&db, index));
  ASSERT_TRUE(q.exec(R"(SELECT "KEY" FROM "SceneInfo" ORDER BY rowid)"));
  std::vector<int> keys;
  while (q.next()) keys.push_back(q.value(0).toInt());
  EXPECT_EQ(keys, std::vector<int>({4, 9}));

  // Clearing empties tables and lists; counters stay; a save afterwards writes nothing.
  ASSERT_TRUE(ClearEMapTables(&db, &back));
  EXPECT_TRUE(back.scenes.empty());
  EXPECT_TRUE(back.marks.empty());
  EXPECT_EQ(c2.scene, 9);
  ASSERT_TRUE(SaveSceneTable(&db, back));
  ASSERT_TRUE(q.exec(R"(SELECT count(*) FROM "SceneInfo")"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(EMapTables, FailedSaveKeepsThePreviousRows) {
  const std::string path = palomer::test::ScratchDir("db_emap_fail") + "/MapDB.db";
  CADOInterface db;
  ASSERT_TRUE(db.Open(path));
  EMapIndex index;
  auto s = std::make_unique<_SceneInfo>();
  s->KEY = 1;
  s->picture = Bmp(10, 10);
  index.scenes.push_back(std::move(s));
  ASSERT_TRUE(SaveSceneTable(&db, index));
  // Make every insert fail part-way: the delete before it must be undone.
  QSqlQuery q(db.GetConnection());
  ASSERT_TRUE(q.exec(R"(CREATE TRIGGER no_key_2 BEFORE INSERT ON "SceneInfo" WHEN NEW."KEY" = 2
                        BEGIN SELECT RAISE(ABORT, 'refused'); END)"));
  auto s2 = std::make_unique<_SceneInfo>();
  s2->KEY = 2;
  s2->picture = Bmp(10, 10);
  index.scenes.push_back(std::move(s2));
  EXPECT_FALSE(SaveSceneTable(&db, index));
  ASSERT_TRUE(q.exec(R"(SELECT "KEY" FROM "SceneInfo")"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);
  EXPECT_FALSE(q.next());
}

// Every file of a folder with its bytes (a folder in it as "(folder)").
std::map<std::string, std::string> FolderContent(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_directory() ? "(folder)" : palomer::test::ReadBytes(e.path().string());
  return out;
}

// A database in use: the administrator has a password, and scenes with
// pictures fill a few dozen pages.
void MakeUsedDatabase(const std::string& path) {
  CADOInterface db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(UserStore(&db, 1000).SetFirstAdminPassword("secret-1"));
  QSqlDatabase connection = db.GetConnection();
  ASSERT_TRUE(connection.transaction());
  QSqlQuery q(connection);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(q.prepare(R"(INSERT INTO "SceneInfo" ("KEY", "NAME", "BMP_OLE") VALUES (?, ?, ?))"));
    q.addBindValue(i);
    q.addBindValue(QStringLiteral("scene %1").arg(i));
    q.addBindValue(QByteArray(3000, static_cast<char>('a' + i % 26)));
    ASSERT_TRUE(q.exec());
  }
  ASSERT_TRUE(connection.commit());
}

TEST(DatabaseStart, DamagedFilesAreMovedAsideAndANewDatabaseAsksForTheAdministrator) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    bool renewed;
  } cases[] = {
      {"whole", [](const std::string&) {}, false},
      {"header overwritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.write(std::string(100, '\x5A').data(), 100);
       },
       true},
      {"cut in half", [](const std::string& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2); },
       true},
      {"a page in the middle overwritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(std::filesystem::file_size(p) / 2));
         f.write(std::string(8192, '\x33').data(), 8192);
       },
       true},
      {"not a database", [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(5000, 't'); },
       true},
      {"emptied", [](const std::string& p) { std::filesystem::resize_file(p, 0); }, true},
      {"one byte left", [](const std::string& p) { std::filesystem::resize_file(p, 1); }, true},
      {"less than a page left", [](const std::string& p) { std::filesystem::resize_file(p, 511); }, true},
  };
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("db_start");
    const std::string path = dir + "/MapDB.db";
    MakeUsedDatabase(path);
    c.spoil(path);
    for (const char* other : {"list.dat", "list.dat.bak", "config.dat", "log.txt", "grouplist.dat"})
      std::ofstream(dir + "/" + other, std::ios::binary) << other << " bytes";
    const auto before = FolderContent(dir);

    CADOInterface db;
    const DatabaseStart start = OpenCheckedDatabase(&db, path, std::time(nullptr));
    EXPECT_TRUE(start.open) << c.name << ": " << start.error;
    EXPECT_TRUE(db.IsOpen()) << c.name;
    EXPECT_EQ(start.renewed, c.renewed) << c.name;
    const UserStore users(&db, 1000);
    EXPECT_EQ(users.AdminNeedsPassword(), c.renewed) << c.name;
    EXPECT_EQ(users.CheckUser("Admin", "secret-1").has_value(), !c.renewed) << c.name;
    db.Close();

    auto after = FolderContent(dir);
    if (!c.renewed) {
      EXPECT_TRUE(start.damage.empty()) << c.name;
      EXPECT_EQ(after.erase("MapDB.db"), 1u);
      auto expected = before;
      expected.erase("MapDB.db");
      EXPECT_EQ(after, expected) << c.name;
      continue;
    }
    EXPECT_FALSE(start.damage.empty()) << c.name;
    // Moved aside under the dated name, its bytes intact.
    const std::string aside = std::filesystem::path(start.moved_to).filename().string();
    EXPECT_EQ(aside.rfind("MapDB.db.damaged-", 0), 0u) << aside;
    EXPECT_EQ(aside.size(), std::string("MapDB.db.damaged-20240101-120000").size()) << aside;
    EXPECT_EQ(after[aside], before.at("MapDB.db")) << c.name;
    after.erase(aside);
    // A new database in its place; nothing else in the folder touched.
    EXPECT_EQ(after.erase("MapDB.db"), 1u) << c.name;
    auto expected = before;
    expected.erase("MapDB.db");
    EXPECT_EQ(after, expected) << c.name;
  }
}

TEST(DatabaseStart, AFileThatCannotBeReachedIsLeftWhereItIs) {
  const std::string dir = palomer::test::ScratchDir("db_start_unreachable");
  CADOInterface db;
  const DatabaseStart start = OpenCheckedDatabase(&db, dir + "/missing/MapDB.db", std::time(nullptr));
  EXPECT_FALSE(start.open);
  EXPECT_FALSE(start.renewed);
  EXPECT_TRUE(start.damage.empty());
  EXPECT_FALSE(start.error.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A file that is there but cannot be opened for another reason than its
// content: left as it is, nothing made beside it, and the reason given.
TEST(DatabaseStart, AFileThatCannotBeOpenedIsLeftAsItIsAndTheReasonGiven) {
  const LangTexts english(PALOMER_LANG_DIR, kLangEnglish);
  const TextLookup text = [&](std::string_view key) { return english.Get(key); };
  const struct {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    const char* reason;
  } cases[] = {
      {"no permission", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0), 0); }, "Permission denied"},
      {"read only", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0400), 0); }, "Permission denied"},
      {"a folder in its place",
       [](const std::string& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       "Is a directory"},
  };
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("db_start_refused");
    const std::string path = dir + "/MapDB.db";
    MakeUsedDatabase(path);
    c.spoil(path);
    const auto before = FolderContent(dir);
    struct stat st_before {};
    ASSERT_EQ(stat(path.c_str(), &st_before), 0);

    DatabaseStart start;
    {
      palomer::test::WithoutFileOverride as_a_user;
      CADOInterface db;
      start = OpenCheckedDatabase(&db, path, std::time(nullptr));
      EXPECT_FALSE(db.IsOpen()) << c.name;
    }
    EXPECT_FALSE(start.open) << c.name;
    EXPECT_FALSE(start.renewed) << c.name;
    EXPECT_TRUE(start.damage.empty()) << c.name << ": " << start.damage;
    EXPECT_EQ(start.error, c.reason) << c.name;
    // Not moved, not changed, nothing beside it.
    struct stat st_after {};
    ASSERT_EQ(stat(path.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_mode, st_before.st_mode) << c.name;
    EXPECT_EQ(FolderContent(dir), before) << c.name;

    const auto lines = DatabaseStartNotice(start, path, text);
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0], "The map database " + FullPath(path) + " cannot be opened: " + c.reason + ".") << c.name;
    EXPECT_EQ(lines[1], "It is left as it is, and Palomer stops: give this user read and write access to the file "
                        "and its folder (or mend the drive it is on), then start Palomer again.")
        << c.name;
    chmod(path.c_str(), 0600);
  }
}

TEST(DatabaseStart, TheOperatorIsToldInPlainWords) {
  const std::string dir = palomer::test::ScratchDir("db_start_notice");
  const std::string path = dir + "/MapDB.db";
  std::ofstream(path, std::ios::binary) << std::string(5000, 't');
  CADOInterface db;
  const DatabaseStart start = OpenCheckedDatabase(&db, path, std::time(nullptr));
  ASSERT_TRUE(start.renewed);
  const LangTexts english(PALOMER_LANG_DIR, kLangEnglish);
  const auto lines = DatabaseStartNotice(start, path, [&](std::string_view key) { return english.Get(key); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "The map database MapDB.db could not be read: " + start.damage);
  EXPECT_NE(start.damage.find("not a database"), std::string::npos) << start.damage;
  EXPECT_EQ(lines[1], "It was moved aside as " + FullPath(start.moved_to) + ", and a new, empty database was made.");
  EXPECT_EQ(lines[2], "The electronic maps and the local users it held are not in the new database.");
  EXPECT_EQ(lines[3], "The administrator password must be set again: choose it in the next window.");

  // Moved aside, but no new database could be made in its place: the words
  // say where the damaged one went, not that it stayed.
  DatabaseStart not_renewed;
  not_renewed.damage = "file is not a database";
  not_renewed.moved_to = dir + "/MapDB.db.damaged-1";
  not_renewed.error = "disk I/O error";
  const auto stopped = DatabaseStartNotice(not_renewed, path, [&](std::string_view key) { return english.Get(key); });
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[1], "It was moved aside as " + FullPath(not_renewed.moved_to) +
                            ", but no new database could be made (disk I/O error). Palomer stops: let this user write "
                            "to the folder (or free room on its drive), then start Palomer again.");
}

}  // namespace
}  // namespace palomer
