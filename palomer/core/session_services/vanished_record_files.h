// Telling the operator of recording files that lost their names while they
// were written (their folder removed, moved away or replaced): the reports
// of one gone folder, one from each recording that wrote below it, are
// gathered until none has come for kGather, and told together once, by a
// notice line, a log line and a message box: which folder went and what
// was lost with it (or, for files moved with their folder, where they were
// finished). Window's thread only.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "devices/session_host.h"

class QObject;
class QWidget;

namespace palomer {

class OperatorContext;
class WindowLauncher;

class VanishedRecordFiles {
 public:
  static constexpr std::chrono::milliseconds kGather{3000};

  // `owner` times the gathering and outlives it; `parent` (not owned, may
  // be null: no box) is the window the message box belongs to.
  VanishedRecordFiles(const OperatorContext& context, WindowLauncher& launcher, QObject& owner, QWidget* parent);

  // A recording's file lost its name.
  void Report(const devices::VanishedRecordFile& what);

 private:
  // Tells what was gathered for `gone`, unless a report came after the one
  // whose timer `report` was.
  void Tell(const std::string& gone, int report);

  const OperatorContext& context_;
  WindowLauncher& launcher_;
  QObject& owner_;
  QWidget* parent_;
  struct Gathering {
    std::vector<devices::VanishedRecordFile> files;
    int last = 0;  // the number of the last report's timer
  };
  std::map<std::string, Gathering> gathering_;  // by what went
  int reports_ = 0;
};

}  // namespace palomer
