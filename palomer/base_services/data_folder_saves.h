// Saves into the data folder, flushed off the window's thread, so that a
// slow flush of one file never holds another's (a stop's saves of list.dat
// and of the map's database go side by side).
//
// A whole file's save: of one file the newest content given wins. A save
// given while an older one of the file flushes writes and flushes its own
// bytes at once, beside it, and the file never goes back to the older
// content afterwards (the older one, overtaken, leaves its temporary file
// unnamed); one given while two of the file run replaces the one that
// waits for them. The saves one change needs are given together: each file
// flushes side by side with the others, and they land together or the
// change is told as not saved.
//
// The database's saves run on a lane of their own, one after the other in
// the order given, on the lane's thread (the connection is the lane's).
//
// What a save found reaches its `done` on the thread that hands the
// results on (the window's): `wake` asks that thread to call
// DeliverResults, which a stop also calls itself once it waited. Of one
// file, the result told is that of the newest save given: a save followed
// by a newer one is told the newer one's outcome. Any thread may post;
// DeliverResults runs `done` on its caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::files {
class ReplaceTurn;
}

namespace palomer {

class DataFolderSaves {
 public:
  using Clock = std::chrono::steady_clock;
  // Writes and flushes; false with `error` set to why when it could not.
  using Work = std::function<bool(std::string* error)>;
  // Writes and flushes a whole file in `turn` (see WriteFileAtomically).
  using FileWork = std::function<bool(const platform::files::ReplaceTurn& turn, std::string* error)>;
  using Done = std::function<void(bool saved, const std::string& error)>;

  // One file's save: the file (as the work names it), how it is written,
  // and what it holds, in the operator's words (told when a stop cuts it).
  struct FileSave {
    std::string file;
    FileWork work;
    std::string what;
  };
  // A save under way, by its file and what it holds.
  struct UnderWaySave {
    std::string file;
    std::string what;
  };

  // `wake` is called (from a save's thread) each time a result waits.
  explicit DataFolderSaves(std::function<void()> wake = {});
  // Saves still waiting are dropped; one still running is left to end by
  // itself (the process's end ends it).
  ~DataFolderSaves();
  DataFolderSaves(const DataFolderSaves&) = delete;
  DataFolderSaves& operator=(const DataFolderSaves&) = delete;

  // Runs `work` on the thread of the lane `lane` (made on first use) after
  // what was posted there before; `done` then gets its result. With
  // `replaces`, a save of the lane with the same `replaces` that still
  // waits is dropped for this one, and its `done` gets this one's result.
  void Post(const std::string& lane, Work work, Done done = {}, std::string what = {}, std::string replaces = {});
  // Saves a whole file: the newest save of a file wins (above).
  void PostFile(FileSave save, Done done = {});
  // The saves of one change, each of another file: `done` gets true once
  // each landed; when one cannot, none lands (a file a newer save took
  // over keeps the newer content) and `done` gets the first failure.
  void PostTogether(std::vector<FileSave> saves, Done done = {});

  // Waits until no save runs or waits, or until `deadline`; true when none
  // does.
  bool WaitUntil(Clock::time_point deadline);
  // Whether a save runs or waits now.
  bool UnderWay() const;
  // The saves under way now that hold something of the operator's: of a
  // file, its newest save only, in the order the files were first saved.
  std::vector<UnderWaySave> StillUnderWay() const;
  // `busy(true)` when a save is posted while none was under way, on the
  // posting thread; `busy(false)` from DeliverResults once none is left
  // (the saves wake the delivering thread then). The program lends the
  // descriptors it holds back to its saves this way.
  void SetBusyHook(std::function<void(bool busy)> busy);
  // Hands every result that came to its `done`, in the order they came.
  void DeliverResults();
  // Waits for the saves and hands their results on, also those of saves a
  // result gave, until none is left or `deadline`; true when none is left.
  bool FinishUntil(Clock::time_point deadline);

 private:
  struct Shared;
  struct Lane;
  struct FileLane;
  struct FileJob;
  void NoteBusy();
  std::shared_ptr<Shared> shared_;
  std::function<void(bool busy)> busy_;
  bool told_busy_ = false;
};

// Runs `work` on `saves`' lane `lane`, `done` getting its result when it
// comes; without `saves` (a run that has none) runs both at once.
void SaveInDataFolder(DataFolderSaves* saves, const std::string& lane, DataFolderSaves::Work work,
                      DataFolderSaves::Done done = {});
// The same for a whole file's save (DataFolderSaves::PostFile).
void SaveFileInDataFolder(DataFolderSaves* saves, DataFolderSaves::FileSave save, DataFolderSaves::Done done = {});
// The same for the saves of one change (DataFolderSaves::PostTogether);
// without `saves` they run one after the other, and the first that fails
// ends the change.
void SaveTogetherInDataFolder(DataFolderSaves* saves, std::vector<DataFolderSaves::FileSave> files,
                              DataFolderSaves::Done done = {});

}  // namespace palomer
