/*
 * Reports what start-up did with each recording and download an ended run left behind: a line on
 * standard error and, by outcome, an entry in the operation log or a notice for the window. For a
 * download, OutcomeOf picks the case and WhatWasDone words it, and that one sentence serves both
 * standard error and the log. The translated texts are looked up in the constructor, so the call
 * operators can run on the finishing's thread without touching the operator context.
 */
#include "core/record_drives/start_finishing_report.h"

#include <QFileInfo>

#include <cstdio>

#include "base_services/open_file_limit.h"
#include "core/users/operator_context.h"
#include "recording_files/left_downloads.h"

namespace palomer {
namespace {

using recording_files::FinishResult;
using recording_files::LeftDownload;
using Status = FinishResult::Status;

// What finishing a file did to it: the chunks it indexed and the bytes it
// cut, and what else it found.
std::string FinishDetail(const FinishResult& r) {
  // With 12 chunks, 9 of them indexed, and 40 bytes cut this gives "12 chunks, 9 of them from its
  // index, 40 bytes cut"; a reason, if there is one, follows after a semicolon.
  std::string detail = std::to_string(r.chunks) + " chunks, " + std::to_string(r.indexed) +
                       " of them from its index, " + std::to_string(r.cut_bytes) + " bytes cut";
  if (!r.reason.empty()) detail += "; " + r.reason;
  return detail;
}

// How the start left a download: under its partial name, finished but
// under its temporary name, as it was, or removed (with nothing in it, or
// its lone temporary index).
enum class Outcome { kNamed, kNotNamed, kLeft, kRemoved };

// The order of the tests matters: a removal also has the status kFinished, so it is asked first.
// `named` counts whatever the status, so a download that was finished already and only got its
// name now is kNamed too.
Outcome OutcomeOf(const LeftDownload& left) {
  if (left.finish.status == Status::kFinished && left.finish.removed) return Outcome::kRemoved;
  if (!left.named.empty()) return Outcome::kNamed;
  // Naming was tried only once the file was finished.
  if (!left.wanted.empty()) return Outcome::kNotNamed;
  return Outcome::kLeft;
}

}  // namespace

StartFinishingReport::StartFinishingReport(const OperatorContext& context, Tell tell)
    : log_(context.Log()),
      user_(context.CurrentUser().USERNAME),
      recording_finished_(context.GetLangText("IDS_RECORDING_FINISHED").toStdString()),
      recording_left_(context.GetLangText("IDS_RECORDING_NOT_FINISHED").toStdString()),
      recording_removed_(context.GetLangText("IDS_RECORDING_REMOVED").toStdString()),
      download_named_(context.GetLangText("IDS_DOWNLOAD_FINISHED").toStdString()),
      download_removed_(context.GetLangText("IDS_DOWNLOAD_REMOVED").toStdString()),
      download_left_notice_(context.GetLangText("IDS_MSGDOWNLOADLEFT")),
      download_not_named_notice_(context.GetLangText("IDS_MSGDOWNLOADNOTNAMED")),
      tell_(std::move(tell)) {}

void StartFinishingReport::Log(const std::string& event, const std::string& detail) const {
  log_.Write(event, detail, user_);
}

void StartFinishingReport::operator()(const std::string& path, const FinishResult& r) const {
  // A removal comes back as kFinished with `removed` set, so it must be told apart before the
  // plain finish below.
  if (r.status == Status::kFinished && r.removed) {
    std::fprintf(stderr, "palomer: removed the interrupted recording %s: %s\n", path.c_str(), r.reason.c_str());
    Log(recording_removed_, path + " (" + r.reason + ")");
    return;
  }
  if (r.status == Status::kFinished) {
    std::fprintf(stderr, "palomer: finished the interrupted recording %s: %s\n", path.c_str(),
                 FinishDetail(r).c_str());
    Log(recording_finished_, path);
    return;
  }
  std::fprintf(stderr, "palomer: the interrupted recording %s was left as it is: %s\n", path.c_str(),
               r.reason.c_str());
  // A recording found in use stays out of the operation log; it has only the line above.
  if (r.status != Status::kInUse) Log(recording_left_, path + " (" + r.reason + ")");
}

std::string StartFinishingReport::WhatWasDone(const LeftDownload& left) {
  // When false, `finished` says the file was finished already; only the kNamed and kNotNamed cases
  // use that sentence.
  const bool finished_now = left.finish.status == Status::kFinished;
  const std::string finished = finished_now ? "finished the interrupted download " + left.path + " (" +
                                                  FinishDetail(left.finish) + ")"
                                            : "the download " + left.path + " was finished already";
  switch (OutcomeOf(left)) {
    case Outcome::kRemoved:
      return (left.path.ends_with(".indx") ? "removed the temporary index " : "removed the interrupted download ") +
             left.path + ": " + left.finish.reason;
    case Outcome::kNamed:
      return finished + (finished_now ? " and named it " : "; named it ") + left.named;
    case Outcome::kNotNamed:
      return finished + ", but it could not be named " + left.wanted + ": " + ErrorReason(left.name_error) +
             "; it keeps its temporary name";
    case Outcome::kLeft:
      break;
  }
  return "left the interrupted download " + left.path + " as it is: " + left.finish.reason +
         "; the next start tries again";
}

void StartFinishingReport::operator()(const LeftDownload& left) const {
  const std::string done = WhatWasDone(left);
  std::fprintf(stderr, "palomer: %s\n", done.c_str());
  const QFileInfo file(QString::fromStdString(left.path));
  switch (OutcomeOf(left)) {
    case Outcome::kRemoved:
      Log(download_removed_, done);
      return;
    case Outcome::kNamed:
      Log(download_named_, done);
      return;
    // Nothing is logged here: the log key and the detail travel with the notice. The key is a
    // string literal, so its pointer stays valid when the callee queues the call, as
    // RecordDrives::FinishOpenRecordings does.
    case Outcome::kNotNamed:
      if (tell_)
        tell_(QString(download_not_named_notice_)
                  .arg(file.fileName(), file.path(), QFileInfo(QString::fromStdString(left.wanted)).fileName(),
                       QString::fromStdString(ErrorReason(left.name_error))),
              "IDS_DOWNLOAD_NOT_NAMED", done);
      return;
    case Outcome::kLeft:
      // Without a `tell_` only standard error has the outcome. One arg() call with all the values
      // fills the text in a single pass, so a "%2" within a file name is not replaced in turn.
      if (tell_)
        tell_(QString(download_left_notice_)
                  .arg(file.fileName(), file.path(), QString::fromStdString(left.finish.reason)),
              "IDS_DOWNLOAD_NOT_FINISHED", done);
      return;
  }
}

}  // namespace palomer
