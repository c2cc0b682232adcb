// The operator's context a window works in: who is logged in and what they
// may do, the language texts, the data folder, the local record, capture and
// download folders, the room on their drives, the operation log and what
// the start read of the program's state files found. OperatorServices
// implements it for the running program; window tests use a small fake.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "base_services/drive_space.h"
#include "core/users/user_store.h"

namespace palomer {

class DataFolderSaves;
class LogRecorder;
class StateFileRegistry;

class OperatorContext {
 public:
  virtual ~OperatorContext() = default;

  virtual const tagUSERINFO& CurrentUser() const = 0;
  // The logged-in user's rights AND `mask`; non-zero means allowed.
  virtual int HasRight(int mask) const = 0;
  // The text of a key such as "IDS_DEVICE" in the operator's language.
  virtual QString GetLangText(std::string_view key) const = 0;
  virtual const std::string& DataFolder() const = 0;
  // The folders of the local settings (record and snapshot), ending with '/'.
  virtual QString GetRecordPath() const = 0;
  virtual QString GetCapturePath() const = 0;
  // The download folder of the local settings, ending with '/'.
  virtual QString GetDownloadPath() const { return QString::fromStdString(DataFolder() + "download/"); }
  virtual const LogRecorder& Log() const = 0;
  // How much room the drive of a folder has: the program's one measure,
  // which the windows ask before a recording makes its file.
  virtual const DriveSpace& Drives() const = 0;
  // The start reads of the state files in the data folder (list.dat,
  // config.dat, grouplist.dat): which are held and which bytes become their
  // last good copies. Reading and saving those files goes through it.
  virtual StateFileRegistry& StateFiles() const = 0;
  // The saves into the data folder, flushed off the window's thread; null
  // where the run has none (the caller then saves on its own thread).
  virtual DataFolderSaves* Saves() const { return nullptr; }
};

}  // namespace palomer
