// Telling the operator that a file of the program's own state could not be
// saved: the file as a full path, the reason in the system's or the
// database's own words, and, where the changes are kept, when the save is
// tried again; a save at exit, after which nothing tries again, says instead
// that the file stays as it was and this run's changes to it are lost. The first failure of a run is a message box; after it each
// failure is a line in the notice window, where the owner has one, and a
// box again where it has none. Every failure is a log.txt line too.
#pragma once

#include <functional>
#include <string>

class QString;
class QWidget;

namespace palomer {

class OperatorContext;

class SaveFailureNotice {
 public:
  // A line in the notice window.
  using NoticeLine = std::function<void(const QString&)>;

  // `retry_key`: the language key of the sentence that says when the save
  // is tried again; null when nothing is kept to try again.
  explicit SaveFailureNotice(const char* retry_key) : retry_key_(retry_key) {}

  // When the failed save ran: during the run, when a later save may still
  // keep the changes, or at exit, when none comes.
  enum class When { kDuringRun, kAtExit };

  // Tells that `path` could not be saved for `reason`, over `parent`,
  // logged for the operator of `op`. Without an operator (before the
  // login) it goes to the standard error only.
  void Tell(const OperatorContext* op, QWidget* parent, const NoticeLine& notice, const std::string& path,
            const std::string& reason, When when = When::kDuringRun);

 private:
  const char* retry_key_;
  bool boxed_ = false;  // a box has told a failure in this run
};

}  // namespace palomer
