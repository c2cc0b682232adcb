// Telling the operator of recording files that lost their names while they
// were written (their folder removed, moved away, replaced or covered by a
// drive mounted on it; the file or its temporary index removed or moved):
// the reports of one thing gone, one from each recording that wrote below
// it, are gathered until none has come for kGather, and told together
// once, by a notice line, a log line and a message box: what went, a
// folder or a file, and every file it concerns, what was lost with it or
// where the files were finished (by the names they had when no path leads
// to them now); then whether recording goes on in new files, and where, or
// waits for its folder, and why. Window's thread only.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "devices/session_host.h"

class QObject;
class QString;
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
  // What went (`gone`) and what became of `files`, the files it took.
  QString WhatWent(const std::string& gone, const std::vector<devices::VanishedRecordFile>& files) const;
  // Whether the recordings of `files` go on in new files, or wait.
  QString WhatFollows(const std::vector<devices::VanishedRecordFile>& files) const;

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
