// One recording's AVI file and its temporary index file: appends video and
// audio chunks with their index entries, keeps the writer record's counts,
// and on finishing writes the header over the first 512 bytes, appends the
// index and deletes the temporary file. A recording that would outgrow one
// file continues in the next (see SetSizeLimit).
//
// A write that fails (a full drive) ends the recording: finishing then
// keeps exactly the chunks that reached the disk whole (the file is cut
// after the last of them) and indexes those. When even the index cannot be
// written, the file stays as it was being written (the open header, the
// chunks and the temporary index beside it) for the start-up repair.
//
// A file whose folder is removed or moved while it is written loses its
// name: KeepsNames tells, and Drop ends a file left without a name. A name
// that no longer names the file is never removed.
#pragma once

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "recording_files/avi_index_spool.h"
#include "recording_files/avi_record.h"
#include "recording_files/file_fault.h"
#include "recording_files/folder_trail.h"

namespace palomer::recording_files {

class DriveIo;
class EndingFiles;

class AviFile {
 public:
  // Gives the path of the next file of a recording; the argument is the
  // number of that file (2 for the first continuation).
  using NextPathFn = std::function<std::string(int part)>;

  // Largest file: every size field of the file stays below 2 GiB.
  static constexpr uint64_t kDefaultSizeLimit = 0x7FFFFFFF;
  static constexpr uint64_t kDefaultKeyFrameMargin = 32u << 20;

  AviFile() = default;
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Creates `path` and `path` + ".indx", never replacing an existing AVI
  // file: while `path` is taken the recording takes the next free of
  // SuffixedPath(path, 2), (path, 3), ... (path() tells which). The AVI
  // file is locked while it is written; one that cannot be locked is not
  // used. On failure nothing is left behind, is_open() stays false and
  // errno tells why.
  bool Open(const std::string& path);
  bool is_open() const { return avi_ != nullptr; }
  // The AVI stream's buffer: writes reach the file in pieces of this size,
  // or what it holds once it holds chunks older than kMostBufferedTime, so
  // that a crash or a power cut loses little more than that of a recording.
  static constexpr size_t kAviBuffer = 1 << 20;
  static constexpr std::chrono::milliseconds kMostBufferedTime{1000};
  // An I/O error happened; data since then were not stored.
  bool failed() const { return failed_; }
  // The system's error number of the first write or finish that failed
  // (0 while none did); kept after Finish until the next Open.
  int error() const { return error_; }
  const std::string& path() const { return path_; }

  AviRecord& record() { return record_; }
  const AviRecord& record() const { return record_; }

  // True once the first data arrived and the first 512 bytes were written.
  bool data_started() const { return data_started_; }
  // Writes the first 512 bytes: a header that already opens in players and
  // stays valid however the recording ends. Later chunks follow it.
  bool StartData();
  // Writes the open header again after the record's format changed.
  bool RefreshHeader();

  // Appends one chunk and its index entry (false when it could not be
  // written, or when the chunk alone would not fit a file).
  bool WriteVideo(const uint8_t* data, uint32_t length, bool key);
  bool WriteAudio(const uint8_t* data, uint32_t length);

  // Finishes the file (header, index) when chunks were written, removes it
  // otherwise (nothing to play), closes both files and deletes the
  // temporary index.
  // False when any write of the recording failed; the file then holds the
  // chunks that reached the disk whole, indexed, or (when the index could
  // not be written) stays in its unfinished form with its temporary index.
  // The temporary index goes only once the finished file is flushed to the
  // disk; when that flush fails it stays beside the file (false too).
  bool Finish();
  // After a failed Finish: whether the file was left unfinished.
  bool left_unfinished() const { return left_unfinished_; }

  // Whether the file and its temporary index still have the names they
  // were made with (true when no file is open): false once either was
  // removed, or its folder removed, moved away or replaced, as found by
  // this look and the one before it. A folder removed with its files loses
  // the files first and its folders after them, the deepest first: a
  // recording that looked in between would tell a file, or a folder below
  // it, for the folder that went. By its next look (FileChain::NameLost
  // looks once every kNameCheck) the removal is over, and GoneName tells
  // what went.
  bool KeepsNames();
  // Whether the file still has a name anywhere: it was not removed, only
  // perhaps moved with its folder (Finish then finishes it where it lies).
  bool HasName() const;
  // The name the file has now (where it lies after its folder was moved);
  // empty when it has none.
  std::string NameNow() const;
  // What took the file's names: the highest of its folders that is no
  // longer the one it was made in, else the first of the file and its
  // temporary index whose name went; empty while it keeps them.
  std::string GoneName() const;
  // Ends a file that has no name left (HasName false) without finishing
  // it: nothing can reach what it holds. Its temporary index goes when it
  // still has a name. A file that has a name is finished (Finish).
  void Drop();

  // Where a recording continues when it reaches the size limit. Default:
  // ContinuationPath() of the first file with the current time.
  void SetNextPath(NextPathFn next) { next_path_ = std::move(next); }
  // Where a file that reaches the size limit is handed over to be finished
  // while the recording goes on in its next file (the recording's
  // EndingFiles, which must outlive the writes); null (the default): it is
  // finished before the next one begins.
  void SetEndingFiles(EndingFiles* ending) { ending_files_ = ending; }
  // The file, the reason of its first failed write or finish, and whether
  // finishing left it open; kept after Finish.
  FileFault Fault() const { return {path_, error_, left_unfinished_}; }
  // The drive the files opened from now on are written through (a stand-in
  // drive of a test, drive_io.h), which must outlive them; null (the
  // default) writes them with the system calls.
  void SetDriveIo(DriveIo* io) { drive_io_ = io; }
  // The largest file (at most kDefaultSizeLimit). Within `key_frame_margin`
  // of it a recording moves on at the next key frame, so that the next file
  // starts with a picture; at the limit itself it moves on at any chunk.
  void SetSizeLimit(uint64_t bytes, uint64_t key_frame_margin) {
    size_limit_ = bytes < kDefaultSizeLimit ? bytes : kDefaultSizeLimit;
    key_frame_margin_ = key_frame_margin < size_limit_ ? key_frame_margin : size_limit_;
  }

 private:
  bool OpenFiles(const std::string& path);
  bool WriteChunk(const char (&tag)[5], const uint8_t* data, uint32_t length, uint32_t flags);
  bool MakeRoom(uint32_t length, bool key);
  bool ContinueInNextFile();
  // The open file, written up to now, as an AviFile of its own that
  // finishes it; this one then has no file open.
  std::unique_ptr<AviFile> TakeFile();
  bool FinishCurrent();
  bool FinishFlushedFile(int fd);
  bool CutToDisk(int fd);
  bool WriteTail(int fd);
  // Notes the failure with errno (EIO when errno tells nothing); false.
  bool Fail();
  // Closes both files of a recording that holds nothing and removes them
  // where they still have their names; `avi_fd` is the AVI file's.
  void RemoveFiles(int avi_fd);
  void CloseHandles();

  std::FILE* avi_ = nullptr;
  int avi_fd_ = -1;  // the file avi_ writes
  DriveIo* drive_io_ = nullptr;
  // The AVI stream's buffer; it outlives the stream it serves.
  std::unique_ptr<char[]> avi_buffer_;
  AviIndexSpool index_;
  std::string path_;
  std::string index_path_;
  std::string first_path_;
  int part_ = 1;
  AviRecord record_;
  uint64_t audio_bytes_ = 0;
  bool data_started_ = false;
  std::chrono::steady_clock::time_point flushed_at_;
  bool failed_ = false;
  int error_ = 0;
  bool left_unfinished_ = false;
  uint64_t size_limit_ = kDefaultSizeLimit;
  uint64_t key_frame_margin_ = kDefaultKeyFrameMargin;
  NextPathFn next_path_;
  FolderTrail folders_;  // the folders the open file was made in
  bool names_gone_seen_ = false;  // the last look of KeepsNames found a name gone
  EndingFiles* ending_files_ = nullptr;
};

}  // namespace palomer::recording_files
