// What a save of the map's tables writes into the database: the pages of
// the rows an edit changed, counted in the write-ahead log the save's one
// commit appends to, and the tables read back as the index holds them.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "base_services/ado_interface.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_tables.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

constexpr int kPictureBytes = 120 * 1024;
constexpr int kPageBytes = 4096;
// The pages one picture takes (its record's overflow pages, and its cell).
constexpr int kPicturePages = kPictureBytes / (kPageBytes - 4) + 2;
// The pages a save may write besides whole pictures: the tables' leaf and
// interior pages, the free-page list and the file's first page.
constexpr int kRowPages = 6;

// A whole BMP file of kPictureBytes bytes, its pixels `fill`.
QByteArray Picture(char fill) {
  QByteArray b(kPictureBytes, fill);
  b[0] = 'B';
  b[1] = 'M';
  le::Put32(reinterpret_cast<std::uint8_t*>(b.data()) + 2, kPictureBytes);
  return b;
}

_SceneInfo* AddScene(EMapIndex& index, int key, int parent, const char* name, char fill) {
  auto s = std::make_unique<_SceneInfo>();
  s->KEY = key;
  s->TYPE = parent < 0 ? 0 : 1;
  s->INDEX_KEY = parent < 0 ? 0 : parent;
  le::SetText(s->NAME, name);
  s->picture = Picture(fill);
  index.scenes.push_back(std::move(s));
  return index.scenes.back().get();
}

void AddChannel(EMapIndex& index, int key, int scene, int channel, int x, int y) {
  auto m = std::make_unique<_EmapChnlInfo>();
  m->KEY = key;
  m->INDEX_KEY = scene;
  m->CHNL_KEY = channel;
  m->X_POS = static_cast<std::uint16_t>(x);
  m->Y_POS = static_cast<std::uint16_t>(y);
  le::SetText(m->NAME, "Gate_Ch0" + std::to_string(channel - 99));
  AddMark(index, std::move(m));
}

// Two floors, the first with a store room below it; a channel on each.
void BuildMap(EMapIndex& index) {
  AddScene(index, 0, -1, "Ground", 'g');
  AddScene(index, 1, -1, "First", 'f');
  AddScene(index, 2, 1, "Store", 's');
  AddChannel(index, 0, 0, 100, 10, 20);
  AddChannel(index, 1, 2, 101, 30, 40);
  AddChannel(index, 2, 1, 102, 50, 60);
}

_SceneInfo* SceneOf(EMapIndex& index, int key) {
  for (auto& s : index.scenes)
    if (s->KEY == key) return s.get();
  return nullptr;
}

// One edit, and the pictures a save of it writes at most (-1: nothing at
// all).
struct Edit {
  const char* name;
  std::function<void(EMapIndex&)> apply;
  int pictures;
};

const Edit kEdits[] = {
    {"nothing changed", [](EMapIndex&) {}, -1},
    // A longer name makes the row longer: the engine writes its record,
    // picture and all, anew (one picture).
    {"a scene renamed", [](EMapIndex& m) { le::SetText(SceneOf(m, 1)->NAME, "First floor"); }, 1},
    {"a channel moved", [](EMapIndex& m) { m.marks[0]->X_POS = 210; }, 0},
    {"a picture replaced", [](EMapIndex& m) { SceneOf(m, 0)->picture = Picture('G'); }, 1},
    {"a scene deleted with its child scene and channels", [](EMapIndex& m) { RemoveScene(m, SceneOf(m, 1)); }, 0},
    {"a scene added", [](EMapIndex& m) { AddScene(m, 3, -1, "Roof", 'r'); }, 1},
};

class EMapSave : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.LeaveLogAtClose();  // the program's: no checkpoint after a commit
    ASSERT_TRUE(db_.Open(palomer::test::ScratchDir("emap_save") + "/MapDB.db"));
  }
  // The frames the log holds since it was last cut (every page the
  // commits since wrote), and the log cut to nothing when `cut`.
  int LogFrames(bool cut) {
    QSqlQuery q(db_.GetConnection());
    EXPECT_TRUE(q.exec(cut ? QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")
                           : QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) &&
                q.next());
    return q.value(1).toInt();
  }
  void Empty() {
    QSqlQuery q(db_.GetConnection());
    ASSERT_TRUE(q.exec(R"(DELETE FROM "SceneInfo")") && q.exec(R"(DELETE FROM "EmapChnlInfo")"));
  }
  EMapTableRows Loaded() {
    EMapIndex back;
    IdCounters counters;
    EXPECT_TRUE(LoadSceneTable(&db_, &back, &counters));
    EXPECT_TRUE(LoadMarkTable(&db_, &back, &counters));
    return TableRowsOf(back);
  }
  CADOInterface db_;
};

// Each edit's save writes the rows it changed and no other: a picture only
// when it is new or replaced (or its row grew), a deleted scene's rows
// deleted, nothing at all when nothing changed; whether the save compares
// the pictures with what the same connection wrote last, with what the
// start's load read, or reads them from the table. The tables then read
// back as the index holds them.
TEST_F(EMapSave, ASaveWritesOnlyTheRowsAnEditChanged) {
  enum class Compared { kWithWhatWasWritten, kWithWhatWasLoaded, kWithTheTable };
  for (const Edit& edit : kEdits) {
    for (const Compared compared : {Compared::kWithWhatWasWritten, Compared::kWithWhatWasLoaded, Compared::kWithTheTable}) {
      SCOPED_TRACE(std::string(edit.name) + (compared == Compared::kWithWhatWasWritten  ? ", with the record of the save"
                                             : compared == Compared::kWithWhatWasLoaded ? ", with the record of the load"
                                                                                         : ", reading the table"));
      ASSERT_NO_FATAL_FAILURE(Empty());
      const auto record = NewEMapTablesWritten();
      EMapIndex index;
      BuildMap(index);
      std::string error;
      ASSERT_TRUE(SaveEMapTableRows(&db_, TableRowsOf(index), &error,
                                    compared == Compared::kWithWhatWasWritten ? record.get() : nullptr))
          << error;
      LogFrames(true);
      if (compared == Compared::kWithWhatWasLoaded) {
        // A later run: the map as its start loads it, that load noted.
        index = EMapIndex();
        IdCounters counters;
        ASSERT_TRUE(LoadSceneTable(&db_, &index, &counters, record.get()));
        ASSERT_TRUE(LoadMarkTable(&db_, &index, &counters));
      }
      edit.apply(index);
      ASSERT_TRUE(SaveEMapTableRows(&db_, TableRowsOf(index), &error,
                                    compared == Compared::kWithTheTable ? nullptr : record.get()))
          << error;
      const int frames = LogFrames(false);
      if (edit.pictures < 0)
        EXPECT_EQ(frames, 0);
      else
        EXPECT_LE(frames, edit.pictures * kPicturePages + kRowPages);
      if (edit.pictures > 0) EXPECT_GE(frames, kPicturePages - 2) << "the picture was not written";
      EXPECT_EQ(Loaded(), TableRowsOf(index));
    }
  }
}

// Another connection commits now and then, as the log's folding begins
// each cycle of the log with a commit of its own: every save lands, none
// refused with "database is locked" for a commit that came between what
// it read and its first write.
TEST_F(EMapSave, CommitsOfAnotherConnectionNeverFailASave) {
  EMapIndex index;
  BuildMap(index);
  std::string error;
  ASSERT_TRUE(SaveEMapTableRows(&db_, TableRowsOf(index), &error)) << error;
  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  std::thread other([&] {
    sqlite3* b = nullptr;
    if (sqlite3_open_v2(db_.path().c_str(), &b, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(b, 0);
      for (int n = 0; !stop; ++n) {
        if (sqlite3_exec(b, n % 2 ? "PRAGMA user_version = 1" : "PRAGMA user_version = 0", nullptr, nullptr,
                         nullptr) == SQLITE_OK)
          ++commits;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    }
    sqlite3_close_v2(b);
  });
  int failed = 0;
  for (int i = 0; i < 300 && failed == 0; ++i) {
    le::SetText(SceneOf(index, 1)->NAME, "First " + std::to_string(i));
    if (!SaveEMapTableRows(&db_, TableRowsOf(index), &error)) {
      ++failed;
      ADD_FAILURE() << "save " << i << ": " << error;
    }
  }
  stop = true;
  other.join();
  EXPECT_GT(commits.load(), 0);
  EXPECT_EQ(Loaded(), TableRowsOf(index));
}

}  // namespace
}  // namespace palomer
