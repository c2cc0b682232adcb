// CBrenvikApp: the program from start to exit. It finds its folders, opens
// the database, builds the main window, asks for the administrator's first
// password on a new database, runs the login dialog and then the main
// window, and on the way out closes what it opened. It owns the database
// connection, the logged-in user's record and the operation log recorder
// that writes the login line. SIGTERM, SIGHUP and SIGINT end the run as
// Exit does, asking nothing (see OnStopSignal).
#pragma once

#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base_services/drive_space.h"
#include "base_services/log_recorder.h"
#include "base_services/password_decoder.h"
#include "core/users/app_context.h"
#include "core/users/user_store.h"
#include "ui/descriptor_reserve.h"

class QTimer;

namespace palomer {
class CADOInterface;
class DataFolderSaves;
class DatabaseWriter;
class DataFolderLock;
class StopSignals;
}

class CBrenvikDlg;

class CBrenvikApp : public palomer::AppContext {
 public:
  // Folders of a run; empty ones are resolved from the environment.
  struct Folders {
    std::string program;  // read-only program files (language files)
    std::string data;     // writable state; becomes the current folder
    std::string config;   // the private profile
  };

  explicit CBrenvikApp(Folders folders = {});
  ~CBrenvikApp() override;
  CBrenvikApp(const CBrenvikApp&) = delete;
  CBrenvikApp& operator=(const CBrenvikApp&) = delete;

  // The whole run; returns the process's exit code (0 after a normal exit,
  // after a cancelled login and after a stop by signal, 1 when the data
  // folder cannot be used, another Palomer runs on it or the database
  // cannot be opened). A stop, however asked, that has not ended the
  // process StopHardEnd::kLimit after it was asked ends it there
  // (StopHardEnd, kept by main): with 1 after Exit or the close box, with
  // 128 + the signal's number after a stop signal.
  int InitInstance();

  // Opens MapDB.db in the data folder; a damaged file is moved aside and
  // replaced by a new database. The operator is told (and log.txt) of a
  // damaged file, and of one that cannot be opened, with its path and the
  // reason. 1 when open.
  int OpenDatabase();
  // Closes and drops the connection; returns 1.
  int CloseDatabase();

  // The logged-in user's rights AND `mask`; non-zero means allowed.
  int HasRight(int mask) const override { return current_user_.AUTH & mask; }

  palomer::CADOInterface* Database() const override { return database_.get(); }
  palomer::DataFolderSaves* Saves() const override { return saves_.get(); }
  palomer::DatabaseWriter* DatabaseWrites() const override { return database_writes_.get(); }
  palomer::UserStore Users() const;
  const palomer::tagUSERINFO& CurrentUser() const override { return current_user_; }
  palomer::tagUSERINFO& CurrentUser() { return current_user_; }
  const palomer::ScramblerSettings& Scrambler() const override { return scrambler_; }

  const std::string& ProgramFolder() const override { return folders_.program; }
  const std::string& DataFolder() const override { return folders_.data; }
  const palomer::DriveSpace& Drives() const override { return drives_; }
  // A test's stand-in for the drives is set here, once for the whole run.
  palomer::DriveSpace& Drives() { return drives_; }
  std::string ProfilePath() const override;

  // The main window of the run (null before and after it exists).
  CBrenvikDlg* MainWindow() const { return main_window_.get(); }

 private:
  // First start: the built-in administrator gets its password. False when
  // the operator cancels.
  bool ChooseFirstAdminPassword();
  // Takes the data folder's lock; false, after telling the operator, when
  // another Palomer holds it or it cannot be made.
  bool LockDataFolder();
  void ExitInstance();
  // A stop signal arrived (on the window's thread, from StopSignals): from
  // now on no question is asked (a message box takes its default answer
  // unseen), the open menus and dialogs are closed one by one, a dialog
  // whatever its Escape does (as its owner ends it, and past what it would
  // refuse when still open a step later), and once the main window runs
  // alone it closes as Exit closes it, its deadline counted from the
  // signal's arrival; a start not that far goes no further. StopSignals
  // ends the process if this has not in its time.
  void OnStopSignal(int signal);
  void StopStep();
  bool StopAsked();
  // The saves off the window's thread, their writer's connection opened.
  void StartSaves(const std::string& database_path);
  // The end of a run a stop signal ended, or whose close by Exit left work
  // under way (connect attempts or logouts that wait on devices, files
  // still being finished) or used up its deadline: the database closed and
  // the data folder's lock given back, the process ends with 0 without the
  // teardown that would wait. `why` goes to standard error.
  [[noreturn]] void EndWithoutTeardown(const std::string& why);

  Folders folders_;
  palomer::DriveSpace drives_;  // before all that asks it
  std::unique_ptr<palomer::CADOInterface> database_;
  // The saves into the data folder and the database's writes, off the
  // window's thread; their results come back through `saves_results_`.
  std::unique_ptr<QObject> saves_results_;
  std::unique_ptr<palomer::DataFolderSaves> saves_;
  std::unique_ptr<palomer::DatabaseWriter> database_writes_;
  // The descriptors held back, lent while saves are under way.
  std::optional<palomer::ui::DescriptorReserveLoan> saves_loan_;
  palomer::tagUSERINFO current_user_;
  palomer::LogRecorder log_;
  palomer::ScramblerSettings scrambler_;
  std::unique_ptr<CBrenvikDlg> main_window_;
  std::unique_ptr<palomer::DataFolderLock> folder_lock_;
  std::unique_ptr<palomer::StopSignals> stop_signals_;
  std::unique_ptr<QTimer> stopper_;  // the steps of a stop by signal
  QPointer<QObject> stop_closed_;     // the dialog the last step ended
};
