// What both recording writers offer about the file they write.
#pragma once

#include <cstdint>
#include <string>

#include "recording_files/avi_file.h"
#include "recording_files/avi_record.h"
#include "recording_files/file_fault.h"

namespace palomer::recording_files {

class AviWriterBase {
 public:
  AviWriterBase(const AviWriterBase&) = delete;
  AviWriterBase& operator=(const AviWriterBase&) = delete;

  bool IsOpen() const { return file_.is_open(); }
  // A write failed (a full drive, a failing disk): the recording takes
  // nothing more, and closing keeps what reached the disk.
  bool Failed() const { return file_.failed(); }
  // The file, the reason of its first failed write or finish and whether
  // closing left it open (AviFile::left_unfinished); kept after Close.
  FileFault Fault() const { return file_.Fault(); }
  // The first bytes of the file reached the drive.
  bool DataStarted() const { return file_.data_started(); }
  const AviRecord& record() const { return file_.record(); }
  // The file being written; it changes when a recording continues in a new
  // file at the size limit.
  const std::string& path() const { return file_.path(); }
  void SetSizeLimit(uint64_t bytes, uint64_t key_frame_margin) { file_.SetSizeLimit(bytes, key_frame_margin); }
  // The file's names (AviFile::KeepsNames, HasName, NameNow, GoneName), and
  // the end of a file that has none left (AviFile::Drop).
  bool KeepsNames() { return file_.KeepsNames(); }
  bool HasName() const { return file_.HasName(); }
  std::string NameNow() const { return file_.NameNow(); }
  std::string GoneName() const { return file_.GoneName(); }
  void Drop() { file_.Drop(); }
  // The drive the recording's files are written through
  // (AviFile::SetDriveIo); given before Open.
  void SetDriveIo(DriveIo* io) { file_.SetDriveIo(io); }
  // Where a file that reaches its size limit is finished while the next
  // one goes on (AviFile::SetEndingFiles).
  void SetEndingFiles(EndingFiles* ending) { file_.SetEndingFiles(ending); }

 protected:
  AviWriterBase() = default;
  ~AviWriterBase() = default;

  AviFile file_;
};

}  // namespace palomer::recording_files
