#include "recording_files/avi_file.h"

#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "recording_files/avi_header.h"
#include "recording_files/avi_layout.h"
#include "recording_files/drive_io.h"
#include "recording_files/ending_files.h"
#include "recording_files/file_names.h"
#include "base_services/le_bytes.h"
#include "recording_files/recording_path.h"

namespace palomer::recording_files {
namespace {

constexpr size_t kIndexCopyEntries = 4096;

// The drives' space as this program's recordings share it. Whatever may take
// space (a chunk, a flush of the stream's buffer, the index's reservation)
// holds it shared; a recording that finishes on a full drive holds it alone
// while it hands the space it set aside to its index, so that the other
// recordings' writes, which go on until they are stopped, cannot take that
// space first.
std::shared_mutex& DriveSpaceLock() {
  // Never destroyed: recordings written by receive threads take it until
  // the process ends.
  static std::shared_mutex& lock = *new std::shared_mutex;
  return lock;
}

}  // namespace

AviFile::~AviFile() {
  if (is_open()) Finish();
}

bool AviFile::Open(const std::string& path) {
  if (is_open() || path.empty()) return false;
  failed_ = false;
  error_ = 0;
  left_unfinished_ = false;
  part_ = 1;
  if (!OpenFiles(path)) return false;
  first_path_ = path_;
  return true;
}

bool AviFile::OpenFiles(const std::string& wanted) {
  // The AVI file is created exclusively: another recording's file (of a
  // second device, of a recording started in the same second) is never
  // emptied; its name is passed over. The index beside it is a temporary
  // file of ours: one left by an ended run is replaced.
  constexpr int kMostSuffixes = 999;
  std::FILE* avi = nullptr;
  int avi_fd = -1;
  std::string path;
  for (int n = 1; n <= kMostSuffixes && avi == nullptr; ++n) {
    path = n == 1 ? wanted : SuffixedPath(wanted, n);
    avi = CreateDriveStream(drive_io_, path, &avi_fd);
    if (avi == nullptr && errno != EEXIST) return false;
  }
  if (avi == nullptr) return false;
  // Locked while it is written: the finishing of files a crash left open
  // passes it over. A file that cannot be locked is not written, as that
  // finishing could take it for one left open.
  const std::string index_path = path + ".indx";
  if (::flock(avi_fd, LOCK_EX | LOCK_NB) != 0 || !index_.Create(index_path, drive_io_)) {
    const int error = errno;
    std::fclose(avi);
    std::remove(path.c_str());
    errno = error;
    return false;
  }
  // A buffer of our own: given none, the C library would keep its default
  // of a few KiB whatever size is asked for.
  if (!avi_buffer_) avi_buffer_ = std::make_unique_for_overwrite<char[]>(kAviBuffer);
  std::setvbuf(avi, avi_buffer_.get(), _IOFBF, kAviBuffer);
  avi_ = avi;
  avi_fd_ = avi_fd;
  path_ = path;
  index_path_ = index_path;
  folders_.Note(path);
  names_gone_seen_ = false;
  record_.index_entries = record_.audio_chunks = record_.video_frames = record_.movi_bytes = 0;
  audio_bytes_ = 0;
  data_started_ = false;
  return true;
}

bool AviFile::StartData() {
  if (!is_open() || failed_) return false;
  if (data_started_) return true;
  const auto header = BuildOpenHeader(record_);
  std::shared_lock space(DriveSpaceLock());
  if (std::fwrite(header.data(), 1, header.size(), avi_) != header.size() || std::fflush(avi_) != 0) {
    return Fail();
  }
  data_started_ = true;
  flushed_at_ = std::chrono::steady_clock::now();
  return true;
}

bool AviFile::RefreshHeader() {
  if (!is_open() || failed_) return false;
  if (!data_started_) return true;
  const auto header = BuildOpenHeader(record_);
  std::shared_lock space(DriveSpaceLock());
  if (std::fflush(avi_) != 0 || !WriteAt(avi_fd_, header.data(), header.size(), 0, drive_io_)) return Fail();
  return true;
}

bool AviFile::WriteVideo(const uint8_t* data, uint32_t length, bool key) {
  if (!MakeRoom(length, key)) return false;
  if (!WriteChunk(kVideoChunkId, data, length, key ? kIndexKeyFrame : 0)) return false;
  ++record_.video_frames;
  return true;
}

bool AviFile::WriteAudio(const uint8_t* data, uint32_t length) {
  if (!MakeRoom(length, false)) return false;
  if (!WriteChunk(kAudioChunkId, data, length, kIndexKeyFrame)) return false;
  ++record_.audio_chunks;
  audio_bytes_ += length;
  return true;
}

bool AviFile::MakeRoom(uint32_t length, bool key) {
  if (!is_open() || failed_ || !data_started_) return false;
  const uint64_t limit = size_limit_;
  const uint64_t chunk = kChunkHeadSize + static_cast<uint64_t>(PaddedLength(length));
  const auto file_size = [&](uint64_t movi, uint64_t entries) {
    return kHeaderSize + movi + chunk + 8 + kIndexEntrySize * entries;
  };
  // A chunk that could not fit even an empty file is refused.
  if (file_size(0, 1) > limit) return false;
  const uint64_t after = file_size(static_cast<uint32_t>(record_.movi_bytes),
                                   static_cast<uint64_t>(record_.index_entries) + 1);
  if (record_.index_entries == 0) return true;
  const bool full = after > limit || (key && after > limit - key_frame_margin_);
  return !full || ContinueInNextFile();
}

bool AviFile::WriteChunk(const char (&tag)[5], const uint8_t* data, uint32_t length, uint32_t flags) {
  const auto head = ChunkHead(tag, length);
  const auto entry = IndexEntry(tag, flags, static_cast<uint32_t>(record_.movi_bytes) + 4u, length);
  static const uint8_t kPad = 0;
  std::shared_lock space(DriveSpaceLock());
  // The entry goes first: a chunk that reaches the disk is always indexed;
  // finishing drops the entries of chunks that did not reach it whole.
  const bool ok = index_.Append(entry) && std::fwrite(head.data(), 1, head.size(), avi_) == head.size() &&
                  (length == 0 || std::fwrite(data, 1, length, avi_) == length) &&
                  ((length & 1u) == 0 || std::fwrite(&kPad, 1, 1, avi_) == 1);
  if (!ok) return Fail();
  const auto now = std::chrono::steady_clock::now();
  if (now - flushed_at_ >= kMostBufferedTime) {
    if (std::fflush(avi_) != 0) return Fail();
    flushed_at_ = now;
  }
  record_.movi_bytes =
      static_cast<int32_t>(static_cast<uint32_t>(record_.movi_bytes) + kChunkHeadSize + PaddedLength(length));
  ++record_.index_entries;
  return true;
}

std::unique_ptr<AviFile> AviFile::TakeFile() {
  auto taken = std::make_unique<AviFile>();
  taken->avi_ = std::exchange(avi_, nullptr);
  taken->avi_fd_ = std::exchange(avi_fd_, -1);
  taken->avi_buffer_ = std::move(avi_buffer_);
  taken->index_.Swap(index_);
  taken->path_ = path_;
  taken->index_path_ = index_path_;
  taken->record_ = record_;
  taken->audio_bytes_ = audio_bytes_;
  taken->data_started_ = std::exchange(data_started_, false);
  taken->flushed_at_ = flushed_at_;
  taken->failed_ = failed_;
  taken->error_ = error_;
  taken->drive_io_ = drive_io_;
  taken->folders_ = folders_;
  return taken;
}

bool AviFile::ContinueInNextFile() {
  const AviRecord format = record_;
  bool finished = true;
  if (ending_files_) {
    // The next file begins now; the full one is finished meanwhile.
    std::shared_ptr<AviFile> full = TakeFile();
    ending_files_->Finish([full] { return full->Finish(); }, [full] { return full->Fault(); });
  } else {
    finished = FinishCurrent();
  }
  ++part_;
  const std::string next = next_path_ ? next_path_(part_) : ContinuationPath(first_path_, part_, std::time(nullptr));
  if (!finished || next.empty() || !OpenFiles(next)) return Fail();
  record_ = format;
  record_.index_entries = record_.audio_chunks = record_.video_frames = record_.movi_bytes = 0;
  return StartData();
}

bool AviFile::Finish() {
  if (!is_open()) return !failed_;
  const bool ok = FinishCurrent();
  return ok && !failed_;
}

bool AviFile::FinishCurrent() {
  bool ok = !failed_;
  if (!data_started_) {
    // A recording that never began (or whose header was cut short) leaves
    // no file: the file is ours, made for it, and holds nothing to play.
    RemoveFiles(avi_fd_);
    if (!ok) failed_ = true;
    return ok;
  }
  // What the stream still holds goes out first; what the drive does not
  // take is dropped, so that nothing can land behind the index later. The
  // finish works on the file's own descriptor: at the open-file limit no
  // other could be had.
  const int fd = avi_fd_;
  {
    std::shared_lock space(DriveSpaceLock());
    if (std::fflush(avi_) != 0) {
      ok = false;
      __fpurge(avi_);
    }
  }
  if (!ok) Fail();
  bool finished = FinishFlushedFile(fd);
  // The finished file reaches the disk before its temporary index goes: a
  // power cut right after the index's removal must find the whole index in
  // the file. One that cannot be flushed keeps its temporary index, and the
  // start-up finishing does it again.
  if (finished && record_.index_entries > 0 && DriveSync(drive_io_, fd) != 0) finished = false;
  if (!finished) Fail();
  left_unfinished_ = !finished;
  if (record_.index_entries == 0) {
    // Not one chunk reached it whole: nothing to play, no file.
    RemoveFiles(fd);
    left_unfinished_ = false;
    if (!finished) failed_ = true;
    return ok && finished;
  }
  if (finished) {
    RemoveOwnName(index_.disk_fd(), index_path_);
  } else if (index_.in_memory()) {
    index_.RestoreDiskFile();  // as far as the drive takes it
  } else {
    index_.Flush();
  }
  CloseHandles();
  if (!finished) failed_ = true;
  return ok && finished;
}

// Writes the index and the closed header of the file open as `fd`, its
// stream flushed. After a failed write the file is cut back to the chunks
// that reached the disk whole first; when the index still does not fit,
// the temporary index's own space is given to it. False when the file is
// left unfinished.
bool AviFile::FinishFlushedFile(int fd) {
  {
    std::shared_lock space(DriveSpaceLock());
    if (!failed_ && index_.Flush() && WriteTail(fd)) return true;
  }
  std::unique_lock alone(DriveSpaceLock());
  // The entries the drive did not take are held in memory.
  if (index_.whole_fd() < 0 && !index_.MoveToMemory()) return false;
  if (!CutToDisk(fd)) return false;
  if (WriteTail(fd)) return true;
  return index_.MoveToMemory() && index_.ReleaseDiskFile() && WriteTail(fd);
}

// Keeps the chunks that lie whole in the file as it is on disk: the counts
// and the index are cut back to them and the file to their end.
bool AviFile::CutToDisk(int fd) {
  struct stat st {};
  const int index_fd = index_.whole_fd();
  if (index_fd < 0 || ::fstat(fd, &st) != 0) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  AviRecord cut = record_;
  cut.index_entries = cut.audio_chunks = cut.video_frames = cut.movi_bytes = 0;
  uint64_t movi = 0, audio_bytes = 0, kept = 0;
  const uint64_t total = index_.count();
  std::vector<uint8_t> block(kIndexEntrySize * kIndexCopyEntries);
  for (bool more = true; more && kept < total;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kIndexCopyEntries, total - kept));
    if (ReadAt(index_fd, block.data(), want * kIndexEntrySize, kept * kIndexEntrySize) !=
        static_cast<ssize_t>(want * kIndexEntrySize))
      return false;
    for (size_t i = 0; i < want && more; ++i) {
      const uint8_t* entry = block.data() + i * kIndexEntrySize;
      const uint32_t length = le::Get32(entry + 12);
      const uint64_t end = kHeaderSize + movi + kChunkHeadSize + PaddedLength(length);
      more = le::Get32(entry + 8) == movi + 4 && end <= size;
      if (!more) break;
      movi = end - kHeaderSize;
      ++kept;
      if (std::memcmp(entry, kAudioChunkId, 4) == 0) {
        ++cut.audio_chunks;
        audio_bytes += length;
      } else {
        ++cut.video_frames;
      }
    }
  }
  if (!index_.Truncate(kept) || DriveTruncate(drive_io_, fd, static_cast<off_t>(kHeaderSize + movi)) != 0)
    return false;
  cut.index_entries = static_cast<int32_t>(kept);
  cut.movi_bytes = static_cast<int32_t>(movi);
  record_ = cut;
  audio_bytes_ = audio_bytes;
  return true;
}

// Appends "idx1" and the index behind the chunks, then writes the closed
// header over the first 512 bytes. On failure the file is cut back to the
// chunks' end and keeps its open header.
bool AviFile::WriteTail(int fd) {
  const int index_fd = index_.whole_fd();
  const auto read = [index_fd](uint64_t first, size_t count, uint8_t* out) {
    const size_t bytes = count * kIndexEntrySize;
    return ReadAt(index_fd, out, bytes, first * kIndexEntrySize) == static_cast<ssize_t>(bytes);
  };
  if (index_fd >= 0 && WriteIndexList(fd, record_, read, drive_io_) &&
      WriteClosedHeader(fd, record_, audio_bytes_, drive_io_))
    return true;
  const int error = errno;  // the failed write's, for the report
  (void)!DriveTruncate(drive_io_, fd,
                       static_cast<off_t>(kHeaderSize + static_cast<uint32_t>(record_.movi_bytes)));
  errno = error;
  return false;
}

bool AviFile::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  failed_ = true;
  return false;
}

void AviFile::RemoveFiles(int avi_fd) {
  RemoveOwnName(index_.disk_fd(), index_path_);
  RemoveOwnName(avi_fd, path_);
  CloseHandles();
}

bool AviFile::KeepsNames() {
  if (!is_open()) return true;
  const bool kept = NamesFile(path_, avi_fd_) && NamesFile(index_path_, index_.disk_fd());
  const bool seen_before = std::exchange(names_gone_seen_, !kept);
  return kept || !seen_before;
}

bool AviFile::HasName() const { return !is_open() || recording_files::HasName(avi_fd_); }

std::string AviFile::NameNow() const { return is_open() ? recording_files::NameNow(avi_fd_, path_) : path_; }

std::string AviFile::GoneName() const {
  if (!is_open()) return {};
  std::string gone = folders_.Gone();
  if (gone.empty() && !NamesFile(path_, avi_fd_)) gone = path_;
  if (gone.empty() && !NamesFile(index_path_, index_.disk_fd())) gone = index_path_;
  return gone;
}

void AviFile::Drop() {
  if (!is_open()) return;
  if (HasName()) {
    Finish();
    return;
  }
  // Nothing more reaches the file: the chunks the stream still holds are
  // dropped, not written into it as it closes.
  RemoveOwnName(index_.disk_fd(), index_path_);
  __fpurge(avi_);
  CloseHandles();
}

void AviFile::CloseHandles() {
  if (avi_ != nullptr) std::fclose(avi_);
  avi_ = nullptr;
  avi_fd_ = -1;
  avi_buffer_.reset();
  index_.Close();
  data_started_ = false;
}

}  // namespace palomer::recording_files
