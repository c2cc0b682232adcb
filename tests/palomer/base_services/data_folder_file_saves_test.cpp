// Whole files saved side by side: of one file the newest content wins
// whatever order the flushes end in, a third save waits in place of
// another, the outcome told is the newest's, and the files of one change
// land together or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base_services/data_folder_saves.h"
#include "base_services/state_file.h"
#include "files/atomic_file.h"
#include "files/replace_turn.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;
using platform::files::ReplaceTurn;

// Gates a save's flush: a save given with a gate's name writes only once
// the test opens it, as a drive that holds the flush.
class Gates {
 public:
  void Open(const std::string& name) {
    const std::lock_guard lock(mutex_);
    open_[name] = true;
    changed_.notify_all();
  }
  bool WaitStarted(const std::string& name) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_[name]; });
  }
  void Pass(const std::string& name) {
    std::unique_lock lock(mutex_);
    started_[name] = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_[name]; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, bool> open_, started_;
};

struct Told {
  std::vector<std::string> lines;
  DataFolderSaves::Done As(const std::string& name) {
    return [this, name](bool saved, const std::string& error) {
      lines.push_back(name + (saved ? " saved" : " failed: " + error));
    };
  }
};

// A save of `content` into `path`, held at `gate` (none: not held), or
// failing with `fail` instead of writing.
DataFolderSaves::FileSave Save(Gates& gates, const std::string& path, const std::string& content,
                               const std::string& gate = {}, const std::string& fail = {}) {
  return {path,
          [&gates, path, content, gate, fail](const ReplaceTurn& turn, std::string* error) {
            if (!gate.empty()) gates.Pass(gate);
            if (!fail.empty()) {
              *error = fail;
              return false;
            }
            return platform::files::WriteFileAtomically(path, content, 0600, platform::files::ModePolicy::kAlways,
                                                        error, &turn);
          },
          "the content " + content};
}

std::string Content(const std::string& path) {
  std::string bytes;
  ReadFileBytes(path, &bytes);
  return bytes;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The order the two flushes of one file end in does not matter: the file
// ends with the newer content, the older save never waits for it nor puts
// its own back, no temporary file is left, and both are told the newest
// outcome.
TEST(DataFolderFileSaves, TheNewestContentOfAFileWinsWhicheverFlushEndsFirst) {
  for (const bool older_ends_first : {false, true}) {
    SCOPED_TRACE(older_ends_first ? "the older flush ends first" : "the newer flush ends first");
    const std::string dir = test::ScratchDir("file_saves_newest");
    const std::string path = dir + "/list.dat";
    platform::files::WriteFileAtomically(path, "start");
    Gates gates;
    Told told;
    DataFolderSaves saves;
    saves.PostFile(Save(gates, path, "older", "older"), told.As("older"));
    ASSERT_TRUE(gates.WaitStarted("older"));
    saves.PostFile(Save(gates, path, "newer", older_ends_first ? "newer" : ""), told.As("newer"));
    if (older_ends_first) {
      ASSERT_TRUE(gates.WaitStarted("newer")) << "the newer save waited for the older one";
      gates.Open("older");
      // The older one lands first; the newer one then replaces it.
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (Content(path) != "older") ASSERT_LT(std::chrono::steady_clock::now(), limit);
      gates.Open("newer");
    } else {
      // The newer one lands while the older one still flushes.
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (Content(path) != "newer") ASSERT_LT(std::chrono::steady_clock::now(), limit);
      EXPECT_TRUE(saves.UnderWay());
      gates.Open("older");
    }
    ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
    EXPECT_EQ(Content(path), "newer");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"list.dat"});
    std::sort(told.lines.begin(), told.lines.end());
    EXPECT_EQ(told.lines, (std::vector<std::string>{"newer saved", "older saved"}));
  }
}

// A save given while two of its file flush waits for a place, and a
// later one takes its place there: its work never runs, and both are
// told the outcome of the one that ran. An older save that failed is told
// the newest outcome too.
TEST(DataFolderFileSaves, ASaveWaitingBesideTwoIsReplacedAndEveryoneIsToldTheNewestOutcome) {
  const std::string dir = test::ScratchDir("file_saves_waiting");
  const std::string path = dir + "/list.dat";
  Gates gates;
  Told told;
  DataFolderSaves saves;
  saves.PostFile(Save(gates, path, "first", "first", "Too many open files"), told.As("first"));
  saves.PostFile(Save(gates, path, "second", "second"), told.As("second"));
  ASSERT_TRUE(gates.WaitStarted("first"));
  ASSERT_TRUE(gates.WaitStarted("second"));
  saves.PostFile(Save(gates, path, "third", "third"), told.As("third"));
  saves.PostFile(Save(gates, path, "fourth"), told.As("fourth"));
  const std::vector<DataFolderSaves::UnderWaySave> under_way = saves.StillUnderWay();
  ASSERT_EQ(under_way.size(), 1u);
  EXPECT_EQ(under_way[0].file, path);
  EXPECT_EQ(under_way[0].what, "the content fourth");
  gates.Open("first");
  gates.Open("second");
  ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
  EXPECT_EQ(Content(path), "fourth");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"list.dat"});
  std::sort(told.lines.begin(), told.lines.end());
  EXPECT_EQ(told.lines, (std::vector<std::string>{"first saved", "fourth saved", "second saved", "third saved"}));
  EXPECT_TRUE(saves.StillUnderWay().empty());
}

// The files of one change: each flushes beside the other, neither is
// renamed into place before both are flushed, and when one fails neither
// lands and the change is told the failure.
TEST(DataFolderFileSaves, TheFilesOfOneChangeLandTogetherOrNotAtAll) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the list fails" : "both are written");
    const std::string dir = test::ScratchDir("file_saves_together");
    const std::string config = dir + "/wall.dat", list = dir + "/grouplist.dat";
    platform::files::WriteFileAtomically(list, "old list");
    Gates gates;
    Told told;
    DataFolderSaves saves;
    saves.PostTogether({Save(gates, config, "configuration"),
                        Save(gates, list, "new list", "list", fails ? "No space left on device" : "")},
                       told.As("change"));
    ASSERT_TRUE(gates.WaitStarted("list"));
    // The configuration is written and flushed, and waits for the list.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (FilesIn(dir) != std::vector<std::string>{"grouplist.dat", "wall.dat.tmp"})
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << ::testing::PrintToString(FilesIn(dir));
    EXPECT_FALSE(std::filesystem::exists(config)) << "renamed before the other file of its change was flushed";
    gates.Open("list");
    ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
    if (fails) {
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"grouplist.dat"});
      EXPECT_EQ(Content(list), "old list");
      ASSERT_EQ(told.lines.size(), 1u);
      EXPECT_EQ(told.lines[0].rfind("change failed: ", 0), 0u) << told.lines[0];
      EXPECT_NE(told.lines[0].find("No space left on device"), std::string::npos) << told.lines[0];
    } else {
      EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"grouplist.dat", "wall.dat"}));
      EXPECT_EQ(Content(list), "new list");
      EXPECT_EQ(Content(config), "configuration");
      EXPECT_EQ(told.lines, std::vector<std::string>{"change saved"});
    }
  }
}

// Two saves of a state file side by side: the last good copy is the file
// the start read, kept once, and the file ends with the newer content.
TEST(DataFolderFileSaves, SavesOfAStateFileSideBySideKeepItsLastGoodCopyOnce) {
  const std::string dir = test::ScratchDir("file_saves_last_good");
  const std::string path = dir + "/config.dat";
  platform::files::WriteFileAtomically(path, "as started");
  StateFileRegistry files;
  files.Read(path, [](std::string_view) { return true; }, 0);
  const auto whole = [](std::string_view) { return true; };
  Gates gates;
  DataFolderSaves saves;
  const auto save = [&](const std::string& content, const std::string& gate) {
    return DataFolderSaves::FileSave{path,
                                     [&, content, gate](const ReplaceTurn& turn, std::string* error) {
                                       if (!gate.empty()) gates.Pass(gate);
                                       return files.SaveKeepingLastGood(path, content, 0644,
                                                                        platform::files::ModePolicy::kKeepExisting,
                                                                        whole, error, &turn);
                                     },
                                     {}};
  };
  saves.PostFile(save("older", "older"));
  ASSERT_TRUE(gates.WaitStarted("older"));
  saves.PostFile(save("newer", ""));
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (Content(path) != "newer") ASSERT_LT(std::chrono::steady_clock::now(), limit);
  gates.Open("older");
  ASSERT_TRUE(saves.FinishUntil(DataFolderSaves::Clock::now() + 10s));
  EXPECT_EQ(Content(path), "newer");
  EXPECT_EQ(Content(LastGoodName(path)), "as started");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"config.dat", "config.dat.bak"}));
}

// What saves cut short leave beside a file, whatever their turn named
// them, goes at the next start; nothing else does.
TEST(DataFolderFileSaves, EveryTemporaryFileOfAFileGoesAtTheNextStart) {
  const std::string dir = test::ScratchDir("file_saves_left");
  for (const char* name : {"list.dat", "list.dat.tmp", "list.dat.tmp-2", "list.dat.tmp-17", "list.dat.tmp-x",
                           "list.dat.tmpx", "list.dat.bak", "list.dat.bak.tmp"})
    platform::files::WriteFileAtomically(dir + "/" + name, name);
  EXPECT_TRUE(platform::files::RemoveLeftTemporary(dir + "/list.dat"));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"list.dat", "list.dat.bak", "list.dat.bak.tmp",
                                                    "list.dat.tmp-x", "list.dat.tmpx"}));
  EXPECT_FALSE(platform::files::RemoveLeftTemporary(dir + "/list.dat"));
}

}  // namespace
}  // namespace palomer
