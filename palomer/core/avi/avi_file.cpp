#include "avi/avi_file.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "avi/avi_header.h"
#include "avi/avi_layout.h"
#include "avi/recording_path.h"

namespace palomer::core::avi {
namespace {

constexpr size_t kAviBuffer = 1 << 20;
constexpr size_t kIndexBuffer = 64 << 10;

}  // namespace

AviFile::~AviFile() {
  if (is_open()) Finish();
}

bool AviFile::Open(const std::string& path) {
  if (is_open() || path.empty()) return false;
  failed_ = false;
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
  std::string path;
  for (int n = 1; n <= kMostSuffixes && avi == nullptr; ++n) {
    path = n == 1 ? wanted : SuffixedPath(wanted, n);
    avi = std::fopen(path.c_str(), "w+bx");
    if (avi == nullptr && errno != EEXIST) return false;
  }
  if (avi == nullptr) return false;
  const std::string index_path = path + ".indx";
  std::FILE* index = std::fopen(index_path.c_str(), "w+b");
  if (index == nullptr) {
    std::fclose(avi);
    std::remove(path.c_str());
    return false;
  }
  std::setvbuf(avi, nullptr, _IOFBF, kAviBuffer);
  std::setvbuf(index, nullptr, _IOFBF, kIndexBuffer);
  // Locked while it is written: the finishing of files a crash left open
  // passes it over.
  (void)::flock(fileno(avi), LOCK_EX | LOCK_NB);
  avi_ = avi;
  index_ = index;
  path_ = path;
  index_path_ = index_path;
  record_.index_entries = record_.audio_chunks = record_.video_frames = record_.movi_bytes = 0;
  audio_bytes_ = 0;
  data_started_ = false;
  return true;
}

bool AviFile::StartData() {
  if (!is_open() || failed_) return false;
  if (data_started_) return true;
  const auto header = BuildOpenHeader(record_);
  if (std::fwrite(header.data(), 1, header.size(), avi_) != header.size() || std::fflush(avi_) != 0) {
    return Fail();
  }
  data_started_ = true;
  return true;
}

bool AviFile::RefreshHeader() {
  if (!is_open() || failed_) return false;
  if (!data_started_) return true;
  const auto header = BuildOpenHeader(record_);
  if (std::fflush(avi_) != 0 || !WriteAt(fileno(avi_), header.data(), header.size(), 0)) return Fail();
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
  const bool ok = std::fwrite(head.data(), 1, head.size(), avi_) == head.size() &&
                  (length == 0 || std::fwrite(data, 1, length, avi_) == length) &&
                  ((length & 1u) == 0 || std::fwrite(&kPad, 1, 1, avi_) == 1) &&
                  std::fwrite(entry.data(), 1, entry.size(), index_) == entry.size();
  if (!ok) return Fail();
  record_.movi_bytes =
      static_cast<int32_t>(static_cast<uint32_t>(record_.movi_bytes) + kChunkHeadSize + PaddedLength(length));
  ++record_.index_entries;
  return true;
}

bool AviFile::ContinueInNextFile() {
  const AviRecord format = record_;
  const bool finished = FinishCurrent();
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
  if (data_started_) {
    const int fd = fileno(avi_);
    const int index_fd = fileno(index_);
    const auto read = [index_fd](uint64_t first, size_t count, uint8_t* out) {
      const size_t bytes = count * kIndexEntrySize;
      return ReadAt(index_fd, out, bytes, first * kIndexEntrySize) == static_cast<ssize_t>(bytes);
    };
    ok = std::fflush(avi_) == 0 && std::fflush(index_) == 0 && ok;
    ok = WriteIndexList(fd, record_, read) && ok;
    ok = WriteClosedHeader(fd, record_, audio_bytes_) && ok;
  }
  CloseHandles();
  std::remove(index_path_.c_str());
  if (!ok) failed_ = true;
  return ok;
}

bool AviFile::Fail() {
  failed_ = true;
  return false;
}

void AviFile::CloseHandles() {
  if (avi_ != nullptr) std::fclose(avi_);
  if (index_ != nullptr) std::fclose(index_);
  avi_ = index_ = nullptr;
  data_started_ = false;
}

}  // namespace palomer::core::avi
