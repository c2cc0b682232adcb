// The map database's writes, made off the window's thread: on the
// database's own lane of the data folder's saves, through a connection of
// that lane's thread (the window's connection stays for reads). A commit's
// flush then never holds the window, and a stop waits for it only until
// its deadline.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base_services/data_folder_saves.h"

namespace palomer {

class CADOInterface;

class DatabaseWriter {
 public:
  // Writes through `db`; false with `error` set to why when it could not.
  using Work = std::function<bool(CADOInterface& db, std::string* error)>;

  // Opens the lane's connection to `path` (an open database: the window's
  // connection opened it first) on the lane's thread.
  DatabaseWriter(DataFolderSaves& saves, std::string path);
  // The lane's connection closes on its thread after what was posted.
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  void Post(Work work, DataFolderSaves::Done done = {});
  const std::string& path() const { return path_; }

 private:
  struct Connection;
  DataFolderSaves& saves_;
  std::string path_;
  std::string lane_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace palomer
