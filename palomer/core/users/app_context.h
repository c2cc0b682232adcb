// What the running program hands its main window: the program's folders, the
// database, the scrambler settings and the logged-in operator. The program
// object (CBrenvikApp, start-up) implements it; the main window reads it.
#pragma once

#include <string>

#include "base_services/drive_space.h"
#include "base_services/password_decoder.h"
#include "core/users/user_store.h"

namespace palomer {

class CADOInterface;
class DataFolderSaves;
class DatabaseWriter;

class AppContext {
 public:
  virtual ~AppContext() = default;

  virtual const std::string& ProgramFolder() const = 0;  // read-only program files
  virtual const std::string& DataFolder() const = 0;     // writable state, the current folder
  virtual std::string ProfilePath() const = 0;            // the private profile
  virtual CADOInterface* Database() const = 0;            // null while closed
  // The saves into the data folder, flushed off the window's thread, and
  // the database's writes among them; null where a run has none (the
  // caller then saves on its own thread).
  virtual DataFolderSaves* Saves() const { return nullptr; }
  virtual DatabaseWriter* DatabaseWrites() const { return nullptr; }
  // The one measure of the drives' room, for the whole run.
  virtual const DriveSpace& Drives() const = 0;
  virtual const ScramblerSettings& Scrambler() const = 0;
  virtual const tagUSERINFO& CurrentUser() const = 0;
  // The logged-in user's rights AND `mask`; non-zero means allowed.
  virtual int HasRight(int mask) const = 0;
};

}  // namespace palomer
