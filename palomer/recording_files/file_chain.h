// The files of a recording that goes on from file to file: the current
// file, and the next one, which waits for the picture that begins it while
// the current file still takes what comes. What a file is given and which
// picture ends it stay with the recording; this keeps which file is which,
// finishes the files and keeps the fault of a finish that failed. Every
// file is finished off the caller's thread (EndingFiles): one that leaves
// the chain, or that its writer ends at its size limit (ending()), while
// the recording goes on into its next file, and the chain's last files
// when Close hands them on. Nobody who stops a recording waits for a
// drive; the program's stop waits for every finish (FinishingFiles).
//
// It also looks, at most once every kNameCheck, whether its files still
// have their names (NameLost): a recording whose folder is removed under
// it must not go on writing into files nobody can reach.
//
// `Writer` is a recording writer (AviWriterBase: IsOpen, Failed, Fault,
// path, record, the names' calls) with its own Close, which finishes the
// file. No lock of its own; the owner serialises the calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "recording_files/ending_files.h"
#include "recording_files/file_fault.h"

namespace palomer::recording_files {

// What became of a recording's file that lost its name (FileChain::DropLost).
struct LostName {
  // What took the name: the highest of the file's folders that went
  // (removed, moved away or replaced), else the file or its temporary index.
  std::string gone;
  std::string name;  // the name the file was made with
  // The file: where it lies now when it was moved with its folder; empty
  // when it keeps a name that no longer leads to it (a drive mounted over
  // one of its folders).
  std::string path;
  // It has no name left: what it held went with it. Else it is finished
  // where it lies.
  bool lost = false;
  int32_t pictures = 0;  // the pictures it held
};

template <typename Writer>
class FileChain {
 public:
  // How often NameLost looks at the files' names.
  static constexpr std::chrono::seconds kNameCheck{1};
  FileChain() = default;
  ~FileChain() { Close(); }  // hands the files on to be finished
  FileChain(const FileChain&) = delete;
  FileChain& operator=(const FileChain&) = delete;

  // `first` becomes the chain's first file, and the fault of an earlier
  // chain is forgotten. A null writer, or one that is not open, leaves the
  // chain without a file. False then, or when the chain already has a file
  // (it goes on unchanged; `first` is dropped).
  bool Start(std::unique_ptr<Writer> first) {
    if (current_) return false;
    ending_.ForgetFault();
    if (first && first->IsOpen()) current_ = std::move(first);
    return current_ != nullptr;
  }

  // The chain goes on in `file`. A next file that was still waiting holds
  // no picture: it is finished (it leaves no file) and dropped. When the
  // current file holds something (`current_holds_data`), `file` waits as
  // the next file until HandOver; else the current file is finished and
  // `file` takes its place. False, with nothing changed, without a current
  // file or with a null `file`.
  bool Continue(std::unique_ptr<Writer> file, bool current_holds_data) {
    if (!current_ || !file) return false;
    ending_.Finish(std::move(next_));
    if (current_holds_data) {
      next_ = std::move(file);
      return true;
    }
    ending_.Finish(std::exchange(current_, std::move(file)));
    return true;
  }

  // The next file takes the current one's place: the current file, which
  // ended where the next one begins, is finished. Nothing without a next
  // file.
  void HandOver() {
    if (!next_) return;
    ending_.Finish(std::exchange(current_, std::move(next_)));
  }

  // Hands the next file still waiting and the current file on to be
  // finished after the files that left the chain before, and returns at
  // once: the chain then has no file. A finish that fails from now on is
  // told to the program (FinishingFiles), not here. False when a write of
  // the current file failed, or a file that left before could not be
  // finished; Fault() then tells which.
  bool Close() {
    const bool write_failed = (current_ && current_->Failed()) || (next_ && next_->Failed());
    FileFault fault = Fault();
    ending_.Finish(std::move(next_));
    ending_.Finish(std::move(current_));
    FileFault ended_fault;
    const bool ending_failed = ending_.LetGo(&ended_fault);
    if (!write_failed && ending_failed) fault = ended_fault;
    if (write_failed || ending_failed) ending_.NoteFault(fault);
    return !write_failed && !ending_failed;
  }

  // Whether the current file or the waiting next one lost its name (see
  // AviFile::KeepsNames); looked at once every kNameCheck, false between.
  bool NameLost() {
    if (!current_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - names_checked_ < kNameCheck) return false;
    names_checked_ = now;
    return !current_->KeepsNames() || (next_ && !next_->KeepsNames());
  }
  // Takes the files out of the chain after NameLost, and tells what became
  // of the current one. A file that still has a name (moved with its
  // folder) is finished where it lies, as a file that left the chain; one
  // without a name is dropped with what it held. The chain then has no
  // file; Start begins it anew.
  LostName DropLost() {
    LostName loss;
    if (!current_) return loss;
    loss.gone = current_->GoneName();
    if (loss.gone.empty() && next_) loss.gone = next_->GoneName();
    loss.name = current_->path();
    loss.pictures = current_->record().video_frames;
    loss.lost = !current_->HasName();
    loss.path = loss.lost ? current_->path() : current_->NameNow();
    Leave(std::move(next_));
    Leave(std::move(current_));
    return loss;
  }

  Writer* current() const { return current_.get(); }
  // The file that waits to begin; null when none does.
  Writer* next() const { return next_.get(); }

  bool IsOpen() const { return current_ != nullptr; }
  // A file that ended (or was dropped) since the chain began could not be
  // finished; cleared by Close.
  bool ending_failed() const { return ending_.failed(); }
  // The files that left the chain and are not finished yet.
  std::size_t files_finishing() const { return ending_.unfinished(); }
  // Where the chain's files hand over the files they end themselves (a
  // file that reaches its size limit goes on in a next one,
  // AviFile::SetEndingFiles).
  EndingFiles& ending() { return ending_; }
  // A write of the current file failed, or a file that ended before it
  // could not be finished.
  bool Failed() const { return ending_failed() || (current_ && current_->Failed()); }
  // The current file's fault, else the waiting next file's, else that of
  // the last file whose finish failed (also after Close).
  FileFault Fault() const {
    if (current_ && current_->Failed()) return current_->Fault();
    if (next_ && next_->Failed()) return next_->Fault();
    return ending_.fault();
  }
  // The newest file: the next one as soon as it is given; empty without a
  // file.
  std::string path() const {
    if (next_) return next_->path();
    return current_ ? current_->path() : std::string();
  }
  // The pictures the newest file holds: 0 while the next file waits for
  // its first, and without a file.
  int32_t pictures() const {
    if (next_) return 0;
    return current_ ? current_->record().video_frames : 0;
  }

 private:
  // A file that lost its name leaves the chain: finished where it lies
  // when it has a name there, else dropped.
  void Leave(std::unique_ptr<Writer> file) {
    if (file && !file->HasName()) {
      file->Drop();
      return;
    }
    ending_.Finish(std::move(file));
  }

  std::unique_ptr<Writer> current_;
  std::unique_ptr<Writer> next_;
  EndingFiles ending_;  // the files that left the chain
  std::chrono::steady_clock::time_point names_checked_;
};

}  // namespace palomer::recording_files
