// What the start tells of the recordings and the downloads an ended run
// left open or unnamed (RecordDrives::FinishOpenRecordings). Each is named
// on standard error and in the operation log, from the finishing's thread,
// with what was done to it in the order it was done. A download the start
// could not bring to its partial name (left as it is, on a full drive say,
// or finished but not named) is also told in the notice window, as a
// recording's file that could not be finished is: `tell` gives the window's
// thread its notice line and its log line.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "base_services/log_recorder.h"

namespace palomer {

class OperatorContext;

namespace recording_files {
struct FinishResult;
struct LeftDownload;
}  // namespace recording_files

class StartFinishingReport {
 public:
  // Any thread: a notice line, with the key of its log line's event and
  // the line's detail, for the window's thread to give.
  using Tell = std::function<void(const QString& notice, const char* log_key, const std::string& detail)>;

  // Takes copies of the texts and of the log's place (window's thread).
  StartFinishingReport(const OperatorContext& context, Tell tell);

  // A recording the start found open: finished, removed or left.
  void operator()(const std::string& path, const recording_files::FinishResult& result) const;
  // A download the start found under its temporary name, or its lone
  // temporary index removed.
  void operator()(const recording_files::LeftDownload& left) const;

  // What was done to a left download, in the order it was done (our own
  // words: standard error and the log line's detail).
  static std::string WhatWasDone(const recording_files::LeftDownload& left);

 private:
  void Log(const std::string& event, const std::string& detail) const;

  LogRecorder log_;
  std::string user_;
  std::string recording_finished_, recording_left_, recording_removed_;
  std::string download_named_, download_removed_;
  QString download_left_notice_, download_not_named_notice_;
  Tell tell_;
};

}  // namespace palomer
