#include "recording_files/open_recording.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "recording_files/avi_file.h"
#include "recording_files/avi_header.h"
#include "recording_files/avi_layout.h"
#include "recording_files/avi_record.h"
#include "recording_files/h264_key_frame.h"
#include "base_services/le_bytes.h"
#include "recording_files/unnamed_file.h"

namespace palomer::recording_files {
namespace {

// Bytes of a video chunk read to tell a key frame: its parameter sets and
// the head of its first slice.
constexpr size_t kKeyFrameProbe = 4096;
constexpr size_t kEntryBlock = 4096;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool IsTag(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

// The tags and list sizes every recording header has, open or closed.
bool IsRecordingHeader(const uint8_t* h) {
  return IsTag(h, "RIFF") && IsTag(h + 8, "AVI ") && IsTag(h + 12, "LIST") &&
         le::Get32(h + 16) == kJunkEnd - 20 && IsTag(h + 20, "hdrl") && IsTag(h + 24, "avih") &&
         IsTag(h + kJunkEnd, "LIST") && IsTag(h + kMoviIdOffset, "movi");
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of the file `path` (where the rebuilt index's scratch file goes).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A chunk head read from the file.
struct FoundHead {
  const char (*id)[5] = nullptr;  // one of the recording's chunk ids, else null
  uint32_t length = 0;
  bool index_list = false;  // "idx1": the index list of an earlier closing
};

// The chunk head at `at`; false unless it names a recording chunk whose
// data lie whole within `size` bytes.
bool ReadHead(int fd, uint64_t at, uint64_t size, FoundHead* head) {
  uint8_t h[kChunkHeadSize];
  *head = FoundHead{};
  if (at + sizeof h > size || ReadAt(fd, h, sizeof h, at) != static_cast<ssize_t>(sizeof h)) return false;
  head->length = le::Get32(h + 4);
  head->index_list = IsTag(h, "idx1");
  for (const auto* id : {&kVideoChunkId, &kAudioChunkId, &kAudioOnlyChunkId})
    if (IsTag(h, *id)) head->id = id;
  return head->id != nullptr && at + sizeof h + head->length <= size;
}

// The chunks of the finished file in order, their index entries written to
// a scratch file.
class ChunkList {
 public:
  explicit ChunkList(int scratch) : scratch_(scratch) { block_.reserve(kIndexEntrySize * kEntryBlock); }

  // Whether a chunk of `id` and `length` can follow: it keeps the closed file
  // within the largest size of a recording, and "00wb" (the audio of a file
  // without video, as closing retags it) and "00dc" never meet in one file.
  bool Accepts(const char (&id)[5], uint32_t length) const {
    const uint64_t closed = end_ + kChunkHeadSize + PaddedLength(length) + kChunkHeadSize +
                            kIndexEntrySize * (static_cast<uint64_t>(entries_) + 1);
    if (closed > AviFile::kDefaultSizeLimit) return false;
    if (&id == &kAudioOnlyChunkId) return video_ == 0;
    if (&id == &kVideoChunkId) return !audio_only_;
    return true;
  }

  bool Add(const char (&id)[5], uint32_t flags, uint32_t length) {
    const auto entry = IndexEntry(id, flags, static_cast<uint32_t>(end_ - kMoviIdOffset), length);
    block_.insert(block_.end(), entry.begin(), entry.end());
    ++entries_;
    if (&id == &kVideoChunkId) {
      ++video_;
    } else {
      ++audio_;
      audio_bytes_ += length;
      if (&id == &kAudioOnlyChunkId) audio_only_ = true;
    }
    end_ += kChunkHeadSize + PaddedLength(length);
    return block_.size() < block_.capacity() || Flush();
  }

  bool Flush() {
    const bool ok = WriteAt(scratch_, block_.data(), block_.size(), written_);
    written_ += block_.size();
    block_.clear();
    return ok;
  }

  void Clear() { *this = ChunkList(scratch_); }

  // One past the last chunk and its pad byte.
  uint64_t end() const { return end_; }
  uint32_t entries() const { return entries_; }
  uint32_t video() const { return video_; }
  uint32_t audio() const { return audio_; }
  uint64_t audio_bytes() const { return audio_bytes_; }

 private:
  int scratch_;
  std::vector<uint8_t> block_;
  uint64_t written_ = 0;
  uint32_t entries_ = 0, video_ = 0, audio_ = 0;
  uint64_t audio_bytes_ = 0;
  uint64_t end_ = kHeaderSize;
  bool audio_only_ = false;  // a "00wb" chunk was taken
};

// Takes the entries of the temporary index from its start as long as each
// names the chunk found whole at its place, up to the first that does not
// (the last entries of a recording cut short name chunks that had not
// reached the disk: the entry goes first). Reading a chunk's head is all it
// takes; the entry gives its key flag. False when the scratch file could
// not be written.
bool TakeIndex(int avi, uint64_t size, int index_fd, ChunkList& chunks) {
  std::vector<uint8_t> block(kIndexEntrySize * kEntryBlock);
  for (uint64_t done = 0;;) {
    const ssize_t got = ReadAt(index_fd, block.data(), block.size(), done);
    if (got <= 0) return true;
    // A last entry cut short names no chunk: the chunks are read instead.
    const size_t whole = static_cast<size_t>(got) / kIndexEntrySize * kIndexEntrySize;
    for (size_t e = 0; e < whole; e += kIndexEntrySize) {
      const uint8_t* entry = block.data() + e;
      const uint64_t at = chunks.end();
      FoundHead head;
      if (!ReadHead(avi, at, size, &head) || !IsTag(entry, *head.id) ||
          le::Get32(entry + 8) != at - kMoviIdOffset || le::Get32(entry + 12) != head.length ||
          !chunks.Accepts(*head.id, head.length))
        return true;
      if (!chunks.Add(*head.id, le::Get32(entry + 4) & kIndexKeyFrame, head.length)) return false;
    }
    if (static_cast<size_t>(got) < block.size()) return true;
    done += whole;
  }
}

enum class Scanned { kEnd, kIndexListBehind, kTooLarge, kFailed };

// Reads the chunks from the end of the list on, up to the first one cut
// short or malformed. A video chunk is a key frame by its NAL units.
Scanned ScanChunks(int avi, uint64_t size, ChunkList& chunks) {
  for (;;) {
    const uint64_t at = chunks.end();
    FoundHead head;
    if (!ReadHead(avi, at, size, &head)) return head.index_list ? Scanned::kIndexListBehind : Scanned::kEnd;
    if (!chunks.Accepts(*head.id, head.length))
      return chunks.Accepts(*head.id, 0) ? Scanned::kTooLarge : Scanned::kEnd;
    uint32_t flags = kIndexKeyFrame;
    if (head.id == &kVideoChunkId) {
      uint8_t probe[kKeyFrameProbe];
      const size_t want = std::min<size_t>(sizeof probe, head.length);
      if (ReadAt(avi, probe, want, at + kChunkHeadSize) != static_cast<ssize_t>(want)) return Scanned::kEnd;
      if (!IsH264KeyFrame(probe, want)) flags = 0;
    }
    if (!chunks.Add(*head.id, flags, head.length)) return Scanned::kFailed;
  }
}

FinishResult Left(FinishResult::Status status, std::string reason) {
  FinishResult r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

constexpr const char* kNothingRecorded = "nothing was recorded";
constexpr const char* kNoPicture = "it holds no whole picture";

// Removes a recording that holds nothing to play, and its index.
FinishResult Removed(const std::string& path, bool index_beside, const char* why) {
  if (index_beside && ::unlink((path + ".indx").c_str()) != 0 && errno != ENOENT)
    return Left(FinishResult::Status::kFailed, SystemError("cannot remove its index"));
  if (::unlink(path.c_str()) != 0) return Left(FinishResult::Status::kFailed, SystemError("cannot remove it"));
  FinishResult r = Left(FinishResult::Status::kFinished, why);
  r.removed = true;
  return r;
}

}  // namespace

bool IsOpenRecording(const std::string& path) {
  if (path.empty()) return false;
  if (IsRegular(path + ".indx")) return true;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size == 0) return true;
  uint8_t head[8];
  return ReadAt(fd.get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && le::Get32(head + 4) == 0;
}

FinishResult FinishOpenRecording(const std::string& path) {
  using Status = FinishResult::Status;
  if (path.empty()) return Left(Status::kUnreadable, "no path");
  Fd avi(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!avi)
    return Left(errno == ENOENT ? Status::kNotOpen : Status::kUnreadable, SystemError("cannot open it"));
  struct stat st {};
  if (::fstat(avi.get(), &st) != 0) return Left(Status::kUnreadable, SystemError("cannot read its size"));
  if (!S_ISREG(st.st_mode)) return Left(Status::kUnreadable, "not a regular file");
  // A writer holds its file locked while it records into it.
  if (::flock(avi.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Left(Status::kInUse, "a recording writes it");
    return Left(Status::kUnreadable, SystemError("cannot lock it"));
  }

  const std::string index_path = path + ".indx";
  const bool index_beside = IsRegular(index_path);
  const auto size = static_cast<uint64_t>(st.st_size);
  // Nothing was recorded: no recording.
  if (size == 0) return Removed(path, index_beside, kNothingRecorded);
  uint8_t header[kHeaderSize];
  const ssize_t got = ReadAt(avi.get(), header, sizeof header, 0);
  if (got < 0) return Left(Status::kUnreadable, SystemError("cannot read its header"));
  if (!index_beside && (got < 8 || le::Get32(header + 4) != 0)) return Left(Status::kNotOpen, "");
  if (got != static_cast<ssize_t>(sizeof header) || !IsRecordingHeader(header))
    return Left(Status::kUnreadable, "no valid recording header");

  Fd scratch(MakeUnnamedFile(FolderOf(path)));
  if (!scratch) return Left(Status::kFailed, SystemError("no room for its index"));
  ChunkList chunks(scratch.get());
  FinishResult result;
  if (index_beside) {
    Fd index(::open(index_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (index && !TakeIndex(avi.get(), size, index.get(), chunks))
      return Left(Status::kFailed, SystemError("cannot write its index"));
    result.indexed = chunks.entries();
  }
  const Scanned scanned = ScanChunks(avi.get(), size, chunks);
  if (scanned == Scanned::kTooLarge) return Left(Status::kUnreadable, "larger than a recording can be");
  if (scanned == Scanned::kFailed || !chunks.Flush())
    return Left(Status::kFailed, SystemError("cannot write its index"));

  AviRecord record = AviRecord::Parse(header + kRecordOffset);
  // Without one whole chunk it plays nothing. The writers begin a recording
  // of pictures with a picture and write in order, so sound without a
  // picture is a recording of sound alone: it stays.
  if (chunks.entries() == 0) return Removed(path, index_beside, kNoPicture);
  record.index_entries = static_cast<int32_t>(chunks.entries());
  record.video_frames = static_cast<int32_t>(chunks.video());
  record.audio_chunks = static_cast<int32_t>(chunks.audio());
  record.movi_bytes = static_cast<int32_t>(chunks.end() - kHeaderSize);
  const uint64_t closed_size = chunks.end() + kChunkHeadSize + kIndexEntrySize * uint64_t{chunks.entries()};

  // The index list first and the header last: until the header is written
  // the file still reads as open and is finished again at the next start.
  const auto read_entries = [&scratch](uint64_t first, size_t count, uint8_t* out) {
    const size_t bytes = count * kIndexEntrySize;
    return ReadAt(scratch.get(), out, bytes, first * kIndexEntrySize) == static_cast<ssize_t>(bytes);
  };
  if (!WriteIndexList(avi.get(), record, read_entries) ||
      ::ftruncate(avi.get(), static_cast<off_t>(closed_size)) != 0 || ::fdatasync(avi.get()) != 0 ||
      !WriteClosedHeader(avi.get(), record, chunks.audio_bytes()) || ::fdatasync(avi.get()) != 0) {
    FinishResult failed = Left(Status::kFailed, SystemError("cannot write its index and header"));
    // Without a closed header it stays open, its chunks whole, for another time.
    (void)!::ftruncate(avi.get(), static_cast<off_t>(chunks.end()));
    return failed;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(avi.get(), times);

  result.status = Status::kFinished;
  result.chunks = chunks.entries();
  if (scanned != Scanned::kIndexListBehind && size > chunks.end()) result.cut_bytes = size - chunks.end();
  if (index_beside && ::unlink(index_path.c_str()) != 0 && errno != ENOENT)
    result.reason = SystemError("its index could not be removed");
  return result;
}

std::vector<std::string> RemoveLoneIndexes(const std::string& record_folder, const std::atomic<bool>& stop) {
  namespace fs = std::filesystem;
  std::vector<std::string> removed;
  std::error_code ec;
  if (record_folder.empty() || !fs::is_directory(fs::symlink_status(record_folder, ec))) return removed;
  constexpr std::string_view kIndexSuffix = ".avi.indx";
  fs::recursive_directory_iterator it(record_folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && !stop && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Recordings lie in IP_<address>/<YYYYMM>/chNN/, nothing of ours deeper.
    if (it.depth() >= 3) it.disable_recursion_pending();
    const std::string path = it->path().string();
    if (path.size() <= kIndexSuffix.size() || !path.ends_with(kIndexSuffix) || !IsRegular(path)) continue;
    const std::string avi = path.substr(0, path.size() - 5);
    struct stat st {};
    if (::lstat(avi.c_str(), &st) == 0 || errno != ENOENT) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  return removed;
}

}  // namespace palomer::recording_files
