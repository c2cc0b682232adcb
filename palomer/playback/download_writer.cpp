#include "playback/download_writer.h"

#include <filesystem>
#include <system_error>

#include "recording_files/avi_record.h"
#include "recording_files/avi_stream_writer.h"
#include "recording_files/download_names.h"
#include "recording_files/file_fault.h"

namespace palomer::playback {

DownloadWriter::DownloadWriter(DoneCallback done, ProgressCallback progress)
    : done_(std::move(done)), progress_(std::move(progress)) {}

DownloadWriter::~DownloadWriter() { Stop(); }

bool DownloadWriter::Open(const std::string& final_path, int channel, std::uint32_t writer_code,
                          recording_files::DriveIo* io) {
  std::lock_guard<std::mutex> guard(lock_);
  if (writer_) return false;
  auto writer =
      std::make_unique<recording_files::AviStreamWriter>(recording_files::DownloadTemporaryPath(final_path), channel, io);
  if (!writer->IsOpen()) return false;
  // The file of an earlier download of the same recording may still be
  // finishing under the temporary name: the writer then took the next free
  // one.
  final_path_ = final_path;
  temp_path_ = writer->path();
  io_ = io;
  writer->SetStreamType(writer_code);
  writer_ = std::move(writer);
  total_ = received_ = 0;
  outcome_ = Outcome::kRunning;
  return true;
}

void DownloadWriter::OnFileData(int length, std::uint64_t total, const char* data) {
  int per_mille = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!writer_ || outcome_ != Outcome::kRunning || length < 0) return;
    if (total != 0) total_ = total;
    if (length > 0) {
      if (!data || !writer_->Write(data, static_cast<std::size_t>(length))) {
        FinishLocked(Outcome::kFailed);
        return;
      }
      received_ += static_cast<std::uint64_t>(length);
    }
    per_mille = PerMille(received_, total_);
    if (total_ != 0 && received_ >= total_) FinishLocked(Outcome::kComplete);
  }
  if (progress_ && per_mille >= 0) progress_(per_mille);
}

void DownloadWriter::OnFileEnd(const DownloadEnd& end) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!writer_ || outcome_ != Outcome::kRunning) return;
  // Complete when all that was announced arrived or, with nothing
  // announced, when the device itself ended the transfer; any other end
  // (nothing arriving for the wait, a stop) leaves a partial file, with
  // what ended it.
  const bool whole = total_ != 0 ? received_ >= total_ : end.cause == DownloadEnd::Cause::kDevice;
  FinishLocked(whole ? Outcome::kComplete : Outcome::kPartial, end);
}

void DownloadWriter::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (writer_ && outcome_ == Outcome::kRunning) FinishLocked(Outcome::kPartial, {DownloadEnd::Cause::kStopped, 0});
}

void DownloadWriter::Discard() {
  std::lock_guard<std::mutex> guard(lock_);
  if (writer_ && outcome_ == Outcome::kRunning)
    FinishLocked(Outcome::kFailed, {DownloadEnd::Cause::kStopped, 0}, Keep::kNothing);
}

void DownloadWriter::FinishLocked(Outcome outcome, const DownloadEnd& end, Keep keep) {
  Result result;
  result.end = end;
  result.received = received_;
  result.total = total_;
  const recording_files::AviRecord& record = writer_->record();
  if (record.frames_per_second > 0 && record.video_frames >= 0)
    result.written_ms = static_cast<std::int64_t>(record.video_frames) * 1000 / record.frames_per_second;
  const bool empty = record.video_frames <= 0 && record.audio_chunks <= 0;
  outcome_ = outcome;
  std::shared_ptr<recording_files::AviStreamWriter> file(std::move(writer_));
  // The fault of a file that was finished but could not be named.
  auto unnamed = std::make_shared<recording_files::FileFault>();
  auto finish = [file, unnamed, outcome, keep, empty, result, temp = temp_path_, final_path = final_path_,
                 partial = partial_path(), io = io_, done = done_]() mutable {
    bool finished = file->Close();
    if (outcome == Outcome::kComplete && !finished) outcome = Outcome::kFailed;
    if (keep == Keep::kNothing || (outcome != Outcome::kComplete && empty)) {
      // Nothing playable arrived: no file is left behind.
      std::error_code ec;
      std::filesystem::remove(temp, ec);
    } else if (!finished && file->Fault().left_open) {
      // The file could not be finished: it stays under its temporary name,
      // its index beside it, never under a name that says it is whole.
    } else {
      // Never over a longer file of the same recording: the result tells
      // the name it got.
      const recording_files::DownloadName named =
          recording_files::NameFinishedDownload(temp, outcome == Outcome::kComplete ? final_path : partial, io);
      result.path = named.path;
      if (named.path.empty()) {
        // Whole but unnamed: it keeps its temporary name (the next start
        // gives it its partial name), and the failure is told.
        result.path = temp;
        *unnamed = {temp, named.error, true};
        if (outcome == Outcome::kComplete) outcome = Outcome::kFailed;
        finished = false;
      }
    }
    result.outcome = outcome;
    if (done) done(result);
    return finished;
  };
  // A finish that fails is told by the outcome where that says the
  // download failed (a complete one then reports a failure); a partial
  // file's is told to the program.
  const bool told = keep == Keep::kNothing || outcome != Outcome::kPartial;
  ending_.Finish(
      std::move(finish), [file, unnamed] { return unnamed->error != 0 ? *unnamed : file->Fault(); }, told);
  // Nothing more is asked of the finish: it goes on by itself.
  ending_.LetGo();
}

std::string DownloadWriter::temporary_path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return temp_path_;
}

std::string DownloadWriter::partial_path() const { return PartialFileName(final_path_); }

}  // namespace palomer::playback
