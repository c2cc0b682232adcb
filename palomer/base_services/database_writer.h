// The map database's writes, made off the window's thread: on the
// database's own lane of the data folder's saves, through a connection of
// that lane's thread (the window's connection stays for reads). A commit's
// flush then never holds the window, and a stop waits for it only until
// its deadline. What the commits append to the write-ahead log is folded
// into the database file by a LogFolding of the writer's, at its start
// and after each work, never on the lane: a save never waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base_services/data_folder_saves.h"

namespace palomer {

class CADOInterface;
class LogFolding;

class DatabaseWriter {
 public:
  // Writes through `db`; false with `error` set to why when it could not.
  using Work = std::function<bool(CADOInterface& db, std::string* error)>;

  // Opens the lane's connection to `path` (an open database: the window's
  // connection opened it first) on the lane's thread.
  DatabaseWriter(DataFolderSaves& saves, std::string path);
  // The lane's connection closes on its thread after what was posted; a
  // fold under way is left to end by itself.
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  // `what` and `replaces` as DataFolderSaves::Post takes them: what the
  // save holds, in the operator's words, and which save still waiting it
  // replaces (a save of the same whole table).
  void Post(Work work, DataFolderSaves::Done done = {}, std::string what = {}, std::string replaces = {});
  const std::string& path() const { return path_; }

 private:
  struct Connection;
  DataFolderSaves& saves_;
  std::string path_;
  std::string lane_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<LogFolding> folding_;
};

}  // namespace palomer
