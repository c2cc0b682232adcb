// A DVR channel's recording that goes on from file to file (a new file each
// hour): the file that ends keeps taking the stream up to the next key
// frame, and that frame begins the next file, behind the stream header the
// next file was given. The two files together hold every picture and sound
// that came, and the next one plays from its first picture. The file that
// ended, and the last one when the recording stops, are finished off the
// thread that writes the stream (FileChain).
//
// No lock of its own; the owner serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "recording_files/file_chain.h"
#include "recording_files/file_fault.h"

namespace palomer::recording_files {

class AviStreamWriter;

class StreamRecording {
 public:
  // The recording's first file. Null, or a writer that is not open, makes a
  // recording without a file (IsOpen() false, every Write fails).
  explicit StreamRecording(std::unique_ptr<AviStreamWriter> first);
  ~StreamRecording();  // hands the files on to be finished
  StreamRecording(const StreamRecording&) = delete;
  StreamRecording& operator=(const StreamRecording&) = delete;

  // The recording goes on in `next`, an open writer that was already given
  // the stream header when the stream had sent it. The current file ends
  // before the next key frame, which begins `next`; a current file that was
  // given no byte yet is finished now and `next` takes its place. A next
  // file that was still waiting for its key frame holds no picture: it is
  // dropped (it leaves no file) and replaced. False, with nothing changed,
  // when `next` is null or not open, or the recording has no file.
  bool Continue(std::unique_ptr<AviStreamWriter> next);

  // A recording without a file (after DropLost) begins anew in `first`, as
  // the constructor's. False, with nothing changed, when it has a file or
  // `first` is null or not open.
  bool Start(std::unique_ptr<AviStreamWriter> first);

  // Stream bytes, as AviStreamWriter::Write. False also once a file that
  // ended could not be finished.
  bool Write(const void* data, size_t length);

  // Whether the recording's files lost their names, and what became of
  // them once they leave it (FileChain::NameLost, DropLost).
  bool NameLost();
  LostName DropLost();

  // Hands the current file, with everything it took, on to be finished off
  // this thread, and drops a next file still waiting for its key frame;
  // returns at once (FileChain::Close). False when a write of the recording
  // failed, or the finish of a file that ended before (as Failed());
  // Fault() then tells which.
  bool Close();

  bool IsOpen() const;
  // A write of the current file failed, or the file that ended before it
  // could not be finished.
  bool Failed() const;
  // The file whose write or finish failed, why, and whether it was left
  // open for the start-up finishing: the current file's fault, else the
  // last file of the recording that failed (also after Close).
  FileFault Fault() const;
  // The current file holds a byte of the stream's data on the drive.
  bool DataStarted() const;
  // The recording's newest file: the next one as soon as it is given (the
  // ending file takes the stream for at most a key frame interval more);
  // empty without a file.
  std::string path() const;
  // The pictures that file holds so far: 0 while it waits for its first.
  int32_t pictures() const;

 private:
  FileChain<AviStreamWriter> files_;
};

}  // namespace palomer::recording_files
