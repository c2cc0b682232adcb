// A large map edited in the real program as an operator edits it: thirty
// floor plans of 921,654 bytes each (640x480 BMPs made by ImageMagick),
// written into the map's database by the sqlite3 program in the layout the
// program reads. What a rename and an added plan write into the
// database's files (counted inside the program by counted_writes), what
// the data folder holds of the map at rest, run after run, and a stop by
// signal with the editor open on a slow data drive.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_program.h"
#include "map_editor_steps.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kPlans = 30;
constexpr long long kPlanBytes = 921'654;
constexpr long long kMB = 1'000'000;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

long long SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<long long>(size);
}

// What the sqlite3 program answers to `sql` on the database `db`.
std::string Ask(const std::string& db, const std::string& sql) {
  std::string out;
  EXPECT_EQ(RunCommand({"sqlite3", db, sql}, &out), 0) << sql << ": " << out;
  return out;
}

// A data folder whose map holds kPlans scenes named "Plan 00" ... with a
// floor plan each (scene i: KEY i, all top scenes), and the program's
// runs on it.
class LargeMap {
 public:
  explicit LargeMap(const std::string& name)
      : dir_(ScratchDir(name)), home_(dir_ + "/home"), config_(dir_ + "/config") {}
  ~LargeMap() {
    for (const char* name : {"PALOMER_COUNT_WRITES_NAMED", "PALOMER_COUNT_WRITES_INTO", "PALOMER_HELD_SYNC_FOLDER",
                             "PALOMER_HELD_SYNC_WHILE", "PALOMER_SLOW_SYNC_MS", "PALOMER_HELD_SYNC_LOG"})
      unsetenv(name);
  }
  LargeMap(const LargeMap&) = delete;
  LargeMap& operator=(const LargeMap&) = delete;

  // The plans, the database with them (tables as the program makes them,
  // no users yet), and a first run that chooses the administrator's
  // password and ends by Exit.
  void Make() {
    fs::create_directories(home_);
    fs::create_directories(config_);
    std::string sql = R"(CREATE TABLE "SceneInfo" ("KEY" INTEGER, "TYPE" INTEGER, "INDEX_KEY" INTEGER,
                           "NAME" TEXT, "REMARK" TEXT, "BMP_OLE" BLOB);
                         CREATE TABLE "EmapChnlInfo" ("KEY" INTEGER, "INDEX_KEY" INTEGER, "CHNL_KEY" INTEGER,
                           "X_POS" INTEGER, "Y_POS" INTEGER, "NAME" TEXT, "REMARK" TEXT);
                         CREATE TABLE "FILES" ("FILE" TEXT, "SIZE" INTEGER, "CTIME" INTEGER);
                         BEGIN;)";
    for (int i = 0; i < kPlans; ++i) {
      const std::string plan = MakePlan("plan-" + std::to_string(i), i);
      ASSERT_EQ(SizeOf(plan), kPlanBytes);
      sql += "INSERT INTO \"SceneInfo\" VALUES (" + std::to_string(i) + ", 0, 0, '" + PlanName(i) + "', '', readfile('" +
             plan + "'));";
    }
    sql += "COMMIT;";
    Ask(db(), sql);
    Program p;
    ASSERT_TRUE(p.Start(home_, config_, true, dir_ + "/stderr-first"));
    ASSERT_NO_FATAL_FAILURE(LogIn(p));
    ASSERT_TRUE(p.WaitShown("main"));
    Click(p.At("main.exit"));
    ASSERT_EQ(p.Wait(60s), 0) << FileText(dir_ + "/stderr-first");
  }

  // A floor plan of its own for `seed` (a gradient ImageMagick draws).
  std::string MakePlan(const std::string& name, int seed) {
    const std::string path = dir_ + "/" + name + ".bmp";
    const auto colour = [](int r, int g, int b) {
      return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
    };
    Command({"convert", "-size", "640x480",
             "gradient:" + colour(seed * 7 % 256, 40, 200 - seed) + "-" + colour(250 - seed * 3, seed * 5 % 256, 90),
             "-type", "TrueColor", "BMP3:" + path});
    return path;
  }
  static std::string PlanName(int i) { return (i < 10 ? "Plan 0" : "Plan ") + std::to_string(i); }

  // Starts the program and logs in (the start asks nothing else): the
  // bytes it writes into the map's database files are counted in
  // <dir>/writes-<run>, and `preload` (held_sync) is preloaded too.
  void Start(Program& p, const std::string& run, const std::string& preload = COUNTED_WRITES_PRELOAD) {
    counts_ = dir_ + "/writes-" + run;
    stderr_ = dir_ + "/stderr-" + run;
    setenv("PALOMER_COUNT_WRITES_NAMED", "MapDB.db", 1);
    setenv("PALOMER_COUNT_WRITES_INTO", counts_.c_str(), 1);
    ASSERT_TRUE(p.Start(home_, config_, true, stderr_, std::string(), preload));
    ASSERT_NO_FATAL_FAILURE(LogInOverTheLastUser(p));
    ASSERT_TRUE(p.WaitShown("main"));
  }

  // Exit, from the main window (the map's display hidden first when shown).
  void Exit(Program& p, bool display_shown) {
    if (display_shown) Click(p.At("main.emap"));
    Click(p.At("main.exit"));
    EXPECT_EQ(p.Wait(60s), 0) << FileText(stderr_);
  }

  // Reads the probe until `done` holds (true), or 60 s went by (false).
  static bool Until(Program& p, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      if (done()) return true;
      p.ReadProbeLine();
    }
    return done();
  }

  // The log beside the database was folded into it: it holds nothing but
  // the page that begins its next cycle (or nothing at all).
  bool LogFolded() const { return SizeOf(db() + "-wal") <= 32 + 24 + 4096; }
  // Since the counts stood at `from`, a commit went into the log and the
  // log was then folded into the file and cut: judged from outside, as
  // another program reading the database while the program runs would
  // take part in what is measured.
  bool SavedAndFolded(std::size_t from) const {
    const auto written = WrittenSince(from);
    return written.count("MapDB.db-wal") > 0 && LogFolded();
  }

  // One line of counted_writes: a thread's write of bytes into a file, or
  // its flush of the file begun or ended.
  struct Noted {
    std::string thread, what, file;
    long long bytes = 0;
  };
  std::vector<Noted> NotedSince(std::size_t from) const {
    std::vector<Noted> noted;
    std::istringstream in(FileText(counts_).substr(from));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      Noted n;
      words >> n.thread >> n.what >> n.file >> n.bytes;
      noted.push_back(n);
    }
    return noted;
  }

  // Where the counts of this run stand now, and the bytes written into each
  // of the database's files since `from`.
  std::size_t CountsNow() const { return FileText(counts_).size(); }
  std::map<std::string, long long> WrittenSince(std::size_t from) const {
    std::map<std::string, long long> written;
    for (const Noted& n : NotedSince(from))
      if (n.what == "write") written[n.file] += n.bytes;
    return written;
  }
  // Whether the thread that wrote into the file `name` first since `from`
  // (a save's) flushed it after its last write there.
  bool LastWritesFlushed(std::size_t from, const std::string& name) const {
    std::string writer;
    bool flushed = false;
    for (const Noted& n : NotedSince(from)) {
      if (n.file != name) continue;
      if (writer.empty() && n.what == "write") writer = n.thread;
      if (n.thread != writer) continue;
      if (n.what == "write") flushed = false;
      if (n.what == "flushed") flushed = true;
    }
    return !writer.empty() && flushed;
  }
  static long long Total(const std::map<std::string, long long>& written) {
    long long total = 0;
    for (const auto& [name, bytes] : written) total += bytes;
    return total;
  }
  static std::string Told(const std::map<std::string, long long>& written) {
    std::string out;
    for (const auto& [name, bytes] : written) out += name + ": " + std::to_string(bytes) + " B; ";
    return out;
  }

  // What the sqlite3 program answers to `sql` on a copy of the database
  // with its log, as the next start finds them: the data folder's own
  // files are never opened by another program (whose end would fold and
  // remove the log, as the last user of the database).
  std::string Look(const std::string& sql) const {
    const std::string look = dir_ + "/look";
    fs::remove_all(look);
    fs::create_directories(look);
    fs::copy_file(db(), look + "/MapDB.db");
    if (fs::exists(db() + "-wal")) fs::copy_file(db() + "-wal", look + "/MapDB.db-wal");
    return Ask(look + "/MapDB.db", sql);
  }

  // The database's files together (the file, its log and the log's index).
  long long FilesOnDisk() const { return SizeOf(db()) + SizeOf(db() + "-wal") + SizeOf(db() + "-shm"); }
  // The map's own content: its scenes' pictures, names and remarks and its
  // channels' rows.
  long long Content() const {
    return std::stoll(Look(R"(SELECT (SELECT total(length("BMP_OLE")) + total(length("NAME")) +
                                          total(length("REMARK")) FROM "SceneInfo") +
                                          (SELECT count(*) * 24 FROM "EmapChnlInfo");)"));
  }
  // The database's files hold the map about once: `content`, its size
  // (Content(), give or take a name's bytes).
  void ExpectHeldOnce(const char* when, long long content) const {
    const long long files = FilesOnDisk();
    EXPECT_LE(files * 10, content * 13) << when << ": " << files << " B of files (the log " << SizeOf(db() + "-wal")
                                        << " B) for " << content << " B of map";
    std::printf("%s: the database's files hold %lld B (the log %lld B) for %lld B of map\n", when, files,
                SizeOf(db() + "-wal"), content);
  }

  // Every scene's name and picture as the database holds them: "KEY NAME"
  // per line, in table order, and each picture against its plan.
  std::string Scenes() const {
    return Look(R"(SELECT "KEY" || ' ' || "NAME" FROM "SceneInfo" ORDER BY rowid;)");
  }
  void ExpectPicturesOfPlans(const std::map<int, std::string>& plans) const {
    const std::string back = dir_ + "/back";
    fs::remove_all(back);
    fs::create_directories(back);
    Look("SELECT writefile('" + back + "/' || \"KEY\" || '.bmp', \"BMP_OLE\") FROM \"SceneInfo\";");
    for (const auto& [key, plan] : plans)
      EXPECT_TRUE(FileText(back + "/" + std::to_string(key) + ".bmp") == FileText(plan)) << "the picture of " << key;
  }
  std::map<int, std::string> OriginalPlans() const {
    std::map<int, std::string> plans;
    for (int i = 0; i < kPlans; ++i) plans[i] = dir_ + "/plan-" + std::to_string(i) + ".bmp";
    return plans;
  }
  static std::string OriginalScenes() {
    std::string out;
    for (int i = 0; i < kPlans; ++i) out += std::to_string(i) + " " + PlanName(i) + "\n";
    return out;
  }

  std::string db() const { return home_ + "/MapDB.db"; }
  const std::string& dir() const { return dir_; }
  const std::string& home() const { return home_; }
  const std::string& stderr_path() const { return stderr_; }

 private:
  std::string dir_, home_, config_, counts_, stderr_;
};

// In the open editor: the first scene ("Plan 00", KEY 0) renamed.
void RenameTheFirstScene(Program& p, const std::string& name) {
  ChooseFromTheSceneMenu(p, 3);
  ASSERT_NO_FATAL_FAILURE(FillTheSceneDialog(p, name, std::string()));
}

// With a map of thirty plans: a rename in the editor writes at most 2 MB
// into the database's files (the save's commit into the log and the
// folding of it into the file), an added plan at most 3 MB; each next
// start finds the change and every other picture as it was; and at rest
// after each run, the map is held about once (its files at most 1.3 times
// its content), also after runs ended by Exit at once after their edit.
// Nothing but the program opens the database while it runs.
TEST(PalomerMapSave, ARenameAndAnAddedPlanWriteTheirRowsAndTheMapIsHeldOnce) {
  LargeMap map("palomer_map_save_sized");
  ASSERT_NO_FATAL_FAILURE(map.Make());
  const std::string added = map.MakePlan("added", 77);

  // An edit in the editor, the editor closed, and the save folded into
  // the file: at most `limit` bytes written into the database's files.
  const auto edit = [&](const std::string& run, const std::function<void(Program&)>& change, long long limit) {
    Program p;
    ASSERT_NO_FATAL_FAILURE(map.Start(p, run));
    EXPECT_TRUE(LargeMap::Until(p, [&] { return map.LogFolded(); })) << "the start's folding did not fold the log";
    const std::size_t from = map.CountsNow();
    ASSERT_NO_FATAL_FAILURE(OpenTheMapEditor(p));
    ASSERT_NO_FATAL_FAILURE(change(p));
    Command({"xdotool", "key", "Escape"});
    EXPECT_TRUE(LargeMap::Until(p, [&] { return map.SavedAndFolded(from); }))
        << "the save was not folded into the file";
    const auto written = map.WrittenSince(from);
    EXPECT_LE(LargeMap::Total(written), limit) << LargeMap::Told(written);
    std::printf("%s wrote %s\n", run.c_str(), LargeMap::Told(written).c_str());
    map.Exit(p, true);
  };

  ASSERT_NO_FATAL_FAILURE(edit("rename", [](Program& p) { RenameTheFirstScene(p, "Renamed plan"); }, 2 * kMB));
  const long long content = map.Content();
  map.ExpectHeldOnce("after the rename's run", content);
  std::string scenes = LargeMap::OriginalScenes();
  scenes.replace(0, scenes.find('\n'), "0 Renamed plan");
  EXPECT_EQ(map.Scenes(), scenes);
  map.ExpectPicturesOfPlans(map.OriginalPlans());

  ASSERT_NO_FATAL_FAILURE(edit("add",
                               [&](Program& p) {
                                 ChooseFromTheSceneMenu(p, 1);
                                 FillTheSceneDialog(p, "Added plan", added);
                               },
                               3 * kMB));
  scenes += "30 Added plan\n";
  EXPECT_EQ(map.Scenes(), scenes);
  auto plans = map.OriginalPlans();
  plans[30] = added;
  map.ExpectPicturesOfPlans(plans);
  map.ExpectHeldOnce("after the added plan's run", content + kPlanBytes);

  // A further start and Exit.
  {
    Program p;
    ASSERT_NO_FATAL_FAILURE(map.Start(p, "further"));
    EXPECT_TRUE(LargeMap::Until(p, [&] { return map.LogFolded(); })) << "the start's folding did not fold the log";
    map.ExpectHeldOnce("after a start", content + kPlanBytes);
    map.Exit(p, false);
  }
  map.ExpectHeldOnce("after a further start and Exit", content + kPlanBytes);

  // Three runs of one rename each, each ended by Exit as soon as the
  // editor closed.
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("edit run " + std::to_string(run));
    const std::string name = "Edit " + std::to_string(run);
    {
      Program p;
      ASSERT_NO_FATAL_FAILURE(map.Start(p, "edit-" + std::to_string(run)));
      ASSERT_NO_FATAL_FAILURE(OpenTheMapEditor(p));
      ASSERT_NO_FATAL_FAILURE(RenameTheFirstScene(p, name));
      Command({"xdotool", "key", "Escape"});
      map.Exit(p, true);
    }
    map.ExpectHeldOnce(("after edit run " + std::to_string(run)).c_str(), content + kPlanBytes);
  }
  scenes.replace(0, scenes.find('\n'), "0 Edit 3");
  EXPECT_EQ(map.Scenes(), scenes);
  map.ExpectPicturesOfPlans(plans);
}

// The editor open with a rename in the large map, every flush in the data
// folder 3 s slower: SIGTERM ends the program with 0 within 6 s, the stop's
// save writes the renamed row (at most 2 MB into the database's files)
// and its one flush ends before the program does, and the rename is kept
// with every picture.
TEST(PalomerMapSave, ASigtermWithTheEditorOpenOnASlowDataDriveKeepsTheRename) {
  LargeMap map("palomer_map_save_stop");
  ASSERT_NO_FATAL_FAILURE(map.Make());
  {
    Program p;
    setenv("PALOMER_HELD_SYNC_FOLDER", (fs::weakly_canonical(map.home()).string() + "/").c_str(), 1);
    setenv("PALOMER_HELD_SYNC_WHILE", (map.dir() + "/no-hold").c_str(), 1);
    setenv("PALOMER_SLOW_SYNC_MS", "3000", 1);
    const std::string flushes = map.dir() + "/flushes.log";
    setenv("PALOMER_HELD_SYNC_LOG", flushes.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(map.Start(p, "stop", HELD_SYNC_AND_COUNTED_WRITES_PRELOAD));
    EXPECT_TRUE(LargeMap::Until(p, [&] { return map.LogFolded(); })) << "the start's folding did not fold the log";
    const std::size_t from = map.CountsNow();
    ASSERT_NO_FATAL_FAILURE(OpenTheMapEditor(p));
    ASSERT_NO_FATAL_FAILURE(RenameTheFirstScene(p, "Renamed at the stop"));
    const auto since = std::chrono::steady_clock::now();
    const long long signalled =
        std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
    p.Signal(SIGTERM);
    const int status = p.Wait(6s);
    const auto took = std::chrono::steady_clock::now() - since;
    EXPECT_EQ(status, 0) << FileText(map.stderr_path());
    EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    if (status == -1) p.Kill();
    EXPECT_TRUE(map.LastWritesFlushed(from, "MapDB.db-wal"))
        << "the stop's save was not flushed in its time; signalled at " << signalled << " ms, the flushes:\n"
        << FileText(flushes) << "the program's stderr:\n"
        << FileText(map.stderr_path());
    const auto written = map.WrittenSince(from);
    EXPECT_LE(LargeMap::Total(written), 2 * kMB) << LargeMap::Told(written);
    std::printf("the stop wrote %s in %lld ms\n", LargeMap::Told(written).c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  }
  std::string scenes = LargeMap::OriginalScenes();
  scenes.replace(0, scenes.find('\n'), "0 Renamed at the stop");
  EXPECT_EQ(map.Scenes(), scenes);
  map.ExpectPicturesOfPlans(map.OriginalPlans());
}

}  // namespace
}  // namespace palomer::test
