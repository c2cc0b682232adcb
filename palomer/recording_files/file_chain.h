// The files of a recording that goes on from file to file: the current
// file, and the next one, which waits for the picture that begins it while
// the current file still takes what comes. What a file is given and which
// picture ends it stay with the recording; this keeps which file is which,
// finishes the files and keeps the fault of a finish that failed.
//
// `Writer` is a recording writer (AviWriterBase: IsOpen, Failed, Fault,
// path, record) with its own Close, which finishes the file. No lock of its
// own; the owner serialises the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "recording_files/file_fault.h"

namespace palomer::recording_files {

template <typename Writer>
class FileChain {
 public:
  FileChain() = default;
  ~FileChain() { Close(); }  // finishes the files
  FileChain(const FileChain&) = delete;
  FileChain& operator=(const FileChain&) = delete;

  // `first` becomes the chain's first file, and the fault of an earlier
  // chain is forgotten. A null writer, or one that is not open, leaves the
  // chain without a file. False then, or when the chain already has a file
  // (it goes on unchanged; `first` is dropped).
  bool Start(std::unique_ptr<Writer> first) {
    if (current_) return false;
    fault_ = FileFault{};
    if (first && first->IsOpen()) current_ = std::move(first);
    return current_ != nullptr;
  }

  // The chain goes on in `file`. A next file that was still waiting holds
  // no picture: it is finished now (it leaves no file) and dropped. When
  // the current file holds something (`current_holds_data`), `file` waits
  // as the next file until HandOver; else the current file is finished now
  // and `file` takes its place. A finish that fails here is the ending's
  // (Failed). False, with nothing changed, without a current file or with
  // a null `file`.
  bool Continue(std::unique_ptr<Writer> file, bool current_holds_data) {
    if (!current_ || !file) return false;
    if (next_) FinishEnding(*next_);
    next_.reset();
    if (current_holds_data) {
      next_ = std::move(file);
      return true;
    }
    FinishEnding(*current_);
    current_ = std::move(file);
    return true;
  }

  // The next file takes the current one's place: the current file, which
  // ended where the next one begins, is finished. Nothing without a next
  // file.
  void HandOver() {
    if (!next_) return;
    FinishEnding(*current_);
    current_ = std::move(next_);
  }

  // Finishes the next file still waiting and the current file. False when
  // a finish failed, a write of the current file failed or a file that
  // ended before could not be finished; Fault() then tells which.
  bool Close() {
    const bool next_closed = next_ ? Finish(*next_) : true;
    next_.reset();
    const bool closed = (current_ ? Finish(*current_) : true) && next_closed;
    current_.reset();
    const bool ending_failed = std::exchange(ending_failed_, false);
    return closed && !ending_failed;
  }

  Writer* current() const { return current_.get(); }
  // The file that waits to begin; null when none does.
  Writer* next() const { return next_.get(); }

  bool IsOpen() const { return current_ != nullptr; }
  // A file that ended (or was dropped) since the chain began could not be
  // finished; cleared by Close.
  bool ending_failed() const { return ending_failed_; }
  // A write of the current file failed, or a file that ended before it
  // could not be finished.
  bool Failed() const { return ending_failed_ || (current_ && current_->Failed()); }
  // The current file's fault, else the waiting next file's, else that of
  // the last file whose finish failed (also after Close).
  FileFault Fault() const {
    if (current_ && current_->Failed()) return current_->Fault();
    if (next_ && next_->Failed()) return next_->Fault();
    return fault_;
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
  // Finishes `file`; false, with its fault kept, when that fails.
  bool Finish(Writer& file) {
    if (file.Close()) return true;
    fault_ = file.Fault();
    return false;
  }
  // Finishes a file that leaves the chain before Close.
  void FinishEnding(Writer& file) {
    if (!Finish(file)) ending_failed_ = true;
  }

  std::unique_ptr<Writer> current_;
  std::unique_ptr<Writer> next_;
  bool ending_failed_ = false;  // a file that ended could not be finished
  FileFault fault_;             // of the last file whose finish failed
};

}  // namespace palomer::recording_files
