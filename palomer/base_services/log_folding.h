// The database's write-ahead log folded back into the database file off
// the window's thread, on a thread and a connection of its own, so that the
// data folder holds about one copy of the database at rest whatever was
// written, run after run.
//
// A fold, at start and whenever asked (after a commit), copies what the log
// holds into the file and flushes it there (the engine's passive
// checkpoint, which never holds a reader or a writer), and then, once the
// log holds nothing that is not in the file, cuts the log to nothing. The
// cut is tried without waiting for anyone (a writer or a reader in the way
// leaves the log as it is) and without any flush of its own: a flush it
// would need, for a commit that came between the copy and the cut, is
// refused, and the next fold takes that commit. The cut log's next cycle
// is then begun at once with a commit that changes nothing and flushes
// nothing (a header and one page), and the log flushed, so that the next
// save flushes once, as it would have without the cut. A fold that left the log uncut is
// tried again a little later, a few times; a fold asked for when nobody
// committed since the last one does nothing.
//
// Nothing waits for folding: the owner's end leaves a fold under way to end
// by itself (the process's end may cut it; what the engine's checkpoint
// leaves when cut is whole), and a commit never waits for a fold.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace palomer {

class LogFolding {
 public:
  // What a test watches, called on the folding thread.
  struct Hooks {
    std::function<void()> before_cut;    // between the copy and the cut
    std::function<void()> before_flush;  // before each flush of the copy
  };
  // What folding did so far.
  struct Tally {
    int folds = 0;            // folds ended
    int cuts = 0;             // of them, the log cut to nothing
    int refused_flushes = 0;  // flushes a cut would have made
    int cycles_opened = 0;    // the log's next cycles begun after a cut
    std::string error;        // the last fold's error, empty when it had none
  };

  // Starts the thread on the database `path` (an open database in
  // write-ahead log mode), which folds at once.
  explicit LogFolding(std::string path, Hooks hooks = {});
  // Ends the thread: at once when it waits, else left to end its fold.
  ~LogFolding();
  LogFolding(const LogFolding&) = delete;
  LogFolding& operator=(const LogFolding&) = delete;

  // Asks for a fold (a commit came); returns at once.
  void Fold();
  Tally Done() const;
  // Waits until no fold is asked for, under way or to be tried again, or
  // until `deadline`; true when none is.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace palomer
