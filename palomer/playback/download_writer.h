// DownloadWriter: one file download into an AVI file. The blocks arrive on
// the library's download thread and go through an AVI stream writer into a
// file under a temporary name; the file gets its final name only when the
// bytes received reach the size the device announced (with no size
// announced: at an end the device made). A stop, an end before the whole file (with what
// ended it) or a failed write finish what arrived as a valid AVI file under
// the partial name instead; one that kept no picture or sound leaves no
// file. One lock serialises the download thread's completion and the
// window's stop around the writer; whichever comes first decides, and the
// outcome is reported once, with how much arrived.
//
// The file is finished (its index written, flushed to the disk, and only
// then given its final or partial name) on a thread of its own, counted
// among the program's finishes (recording_files::EndingFiles): neither the
// window's stop nor the download thread waits for the drive. The name never
// replaces a longer file of the same recording (an earlier download that
// went on longer): the file then takes the next free name beside it
// (recording_files/download_names.h), and the result tells which. A finish
// that fails is told: by the outcome when that says the download failed,
// else to the program (FinishingFiles::TellFailure). A file left
// unfinished, or finished but not named, keeps its temporary name (the
// next start finishes and names it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "playback/playback_source.h"
#include "recording_files/ending_files.h"

namespace palomer::recording_files {
class AviStreamWriter;
class DriveIo;
}

namespace palomer::playback {

class DownloadWriter final : public DownloadDataTarget {
 public:
  enum class Outcome { kRunning, kComplete, kPartial, kFailed };

  // How a download ended.
  struct Result {
    Outcome outcome = Outcome::kRunning;
    // The file left: its final or partial name (or the next free one beside
    // it), its temporary name when it could not be named; empty: none, or
    // one left unfinished.
    std::string path;
    std::uint64_t received = 0;    // stream bytes that arrived
    std::uint64_t total = 0;       // the size the device announced (0: none)
    std::int64_t written_ms = -1;  // playing time of the pictures written; -1 unknown
    DownloadEnd end;               // kPartial: what ended the download early
  };

  // Called once with the result, on the finishing thread, once the file
  // is finished and named (or, where no thread could be started, on the
  // thread that ended the download).
  using DoneCallback = std::function<void(const Result& result)>;
  // Called on the download thread with the progress in per mille.
  using ProgressCallback = std::function<void(int per_mille)>;

  DownloadWriter(DoneCallback done, ProgressCallback progress);
  // Ends a running download as Stop does; its finish goes on without it.
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  // Creates the temporary file for `final_path` (which must not be taken by
  // a running download), written through `io` (a test's stand-in drive;
  // null: the system calls). False when it cannot be created.
  bool Open(const std::string& final_path, int channel, std::uint32_t writer_code,
            recording_files::DriveIo* io = nullptr);
  // Download thread.
  void OnFileData(int length, std::uint64_t total, const char* data) override;
  void OnFileEnd(const DownloadEnd& end) override;
  // Ends a running download: what arrived is kept under the partial name.
  // Returns at once; the file is finished after.
  void Stop();
  // Ends a running download that never started: no file is left.
  void Discard();

  // The file being written (the temporary name taken at Open).
  std::string temporary_path() const;
  std::string partial_path() const;

 private:
  // How a download's file is finished.
  enum class Keep { kWhatArrived, kNothing };
  void FinishLocked(Outcome outcome, const DownloadEnd& end = {}, Keep keep = Keep::kWhatArrived);

  DoneCallback done_;
  ProgressCallback progress_;
  mutable std::mutex lock_;
  std::unique_ptr<recording_files::AviStreamWriter> writer_;
  std::string final_path_;
  std::string temp_path_;
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
  Outcome outcome_ = Outcome::kRunning;
  recording_files::DriveIo* io_ = nullptr;
  recording_files::EndingFiles ending_;  // finishes the file
};

}  // namespace palomer::playback
