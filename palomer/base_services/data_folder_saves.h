// Saves into the data folder, flushed off the window's thread. Each file
// has a lane: a thread of its own that runs that file's saves one after the
// other in the order they were posted, so that a slow flush of one file
// never holds another's (a stop's saves of list.dat and of the map's
// database go side by side). What a save found reaches its `done` on the
// thread that hands the results on (the window's): `wake` asks that thread
// to call DeliverResults, which a stop also calls itself once it waited.
// Any thread may post; DeliverResults runs `done` on its caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace palomer {

class DataFolderSaves {
 public:
  using Clock = std::chrono::steady_clock;
  // Writes and flushes; false with `error` set to why when it could not.
  using Work = std::function<bool(std::string* error)>;
  using Done = std::function<void(bool saved, const std::string& error)>;

  // `wake` is called (from a lane's thread) each time a result waits.
  explicit DataFolderSaves(std::function<void()> wake = {});
  // Saves still waiting are dropped; one still running is left to end by
  // itself (the process's end ends it).
  ~DataFolderSaves();
  DataFolderSaves(const DataFolderSaves&) = delete;
  DataFolderSaves& operator=(const DataFolderSaves&) = delete;

  // Runs `work` on the thread of the lane `lane` (made on first use) after
  // what was posted there before; `done` then gets its result.
  void Post(const std::string& lane, Work work, Done done = {});
  // Waits until no save runs or waits, or until `deadline`; true when none
  // does.
  bool WaitUntil(Clock::time_point deadline);
  // Whether a save runs or waits now.
  bool UnderWay() const;
  // `busy(true)` when a save is posted while none was under way, on the
  // posting thread; `busy(false)` from DeliverResults once none is left
  // (the lanes wake the delivering thread then). The program lends the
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
  std::shared_ptr<Shared> shared_;
  std::function<void(bool busy)> busy_;
  bool told_busy_ = false;
};

// Runs `work` on `saves`' lane `lane`, `done` getting its result when it
// comes; without `saves` (a run that has none) runs both at once.
void SaveInDataFolder(DataFolderSaves* saves, const std::string& lane, DataFolderSaves::Work work,
                      DataFolderSaves::Done done = {});

}  // namespace palomer
