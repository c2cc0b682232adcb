#include <sys/stat.h>

#include <QSqlQuery>
#include <QVariant>
#include <fstream>
#include <gtest/gtest.h>

#include "core/base/ado_interface.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_tables.h"
#include "core/base/le_bytes.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

std::vector<std::uint8_t> Bmp(std::uint32_t claimed, std::size_t held) {
  std::vector<std::uint8_t> b(held, 0x42);
  if (held >= 6) {
    b[0] = 'B';
    b[1] = 'M';
    le::Put32(b.data() + 2, claimed);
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

}  // namespace
}  // namespace palomer
