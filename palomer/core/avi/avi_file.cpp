#include "avi/avi_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "avi/avi_header.h"
#include "avi/le_bytes.h"
#include "avi/recording_path.h"

namespace palomer::core::avi {
namespace {

constexpr size_t kAviBuffer = 1 << 20;
constexpr size_t kIndexBuffer = 64 << 10;
constexpr size_t kIndexCopyEntries = 4096;

bool WriteAt(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, length -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Reads up to `length` bytes; the count read, or -1 on error.
ssize_t ReadAt(int fd, uint8_t* data, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

uint32_t Padded(uint32_t length) { return length + (length & 1u); }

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
  if (!WriteChunk("00dc", data, length, key ? kIndexKeyFrame : 0)) return false;
  ++record_.video_frames;
  return true;
}

bool AviFile::WriteAudio(const uint8_t* data, uint32_t length) {
  if (!MakeRoom(length, false)) return false;
  if (!WriteChunk("01wb", data, length, kIndexKeyFrame)) return false;
  ++record_.audio_chunks;
  audio_bytes_ += length;
  return true;
}

bool AviFile::MakeRoom(uint32_t length, bool key) {
  if (!is_open() || failed_ || !data_started_) return false;
  const uint64_t limit = size_limit_;
  const uint64_t chunk = 8 + static_cast<uint64_t>(Padded(length));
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
  uint8_t head[8];
  PutTag(head, tag);
  PutU32(head + 4, length);
  uint8_t entry[kIndexEntrySize];
  PutTag(entry, tag);
  PutU32(entry + 4, flags);
  PutU32(entry + 8, static_cast<uint32_t>(record_.movi_bytes) + 4u);
  PutU32(entry + 12, length);
  static const uint8_t kPad = 0;
  const bool ok = std::fwrite(head, 1, sizeof head, avi_) == sizeof head &&
                  (length == 0 || std::fwrite(data, 1, length, avi_) == length) &&
                  ((length & 1u) == 0 || std::fwrite(&kPad, 1, 1, avi_) == 1) &&
                  std::fwrite(entry, 1, sizeof entry, index_) == sizeof entry;
  if (!ok) return Fail();
  record_.movi_bytes = static_cast<int32_t>(static_cast<uint32_t>(record_.movi_bytes) + 8u + Padded(length));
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
    const bool audio_only = record_.video_frames == 0 && record_.audio_chunks > 0;
    const uint64_t movi = static_cast<uint32_t>(record_.movi_bytes);
    const uint64_t index_at = kHeaderSize + movi;
    const auto header = BuildClosedHeader(record_, audio_bytes_);
    uint8_t index_head[8];
    PutTag(index_head, "idx1");
    PutU32(index_head + 4, static_cast<uint32_t>(kIndexEntrySize * static_cast<uint32_t>(record_.index_entries)));
    ok = std::fflush(avi_) == 0 && std::fflush(index_) == 0 && ok;
    ok = WriteAt(fd, header.data(), header.size(), 0) && ok;
    ok = WriteAt(fd, index_head, sizeof index_head, index_at) && ok;
    ok = CopyIndex(index_at + sizeof index_head, audio_only) && ok;
  }
  CloseHandles();
  std::remove(index_path_.c_str());
  if (!ok) failed_ = true;
  return ok;
}

// Copies the temporary index behind the "idx1" header. In a file without
// video the audio is the only stream, so its chunks are retagged as stream 0.
bool AviFile::CopyIndex(uint64_t at, bool audio_only) {
  const int avi_fd = fileno(avi_);
  const int index_fd = fileno(index_);
  const uint64_t movi = static_cast<uint32_t>(record_.movi_bytes);
  const uint64_t total = kIndexEntrySize * static_cast<uint64_t>(static_cast<uint32_t>(record_.index_entries));
  std::vector<uint8_t> block(kIndexEntrySize * kIndexCopyEntries);
  for (uint64_t done = 0; done < total;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), total - done));
    const ssize_t got = ReadAt(index_fd, block.data(), want, done);
    if (got != static_cast<ssize_t>(want)) return false;
    if (audio_only) {
      for (size_t e = 0; e < want; e += kIndexEntrySize) {
        uint8_t* entry = block.data() + e;
        PutTag(entry, "00wb");
        const uint64_t offset = GetU32(entry + 8);
        if (offset < 4 || offset + 4 > movi + 4) return false;
        if (!WriteAt(avi_fd, entry, 4, kMoviIdOffset + offset)) return false;
      }
    }
    if (!WriteAt(avi_fd, block.data(), want, at + done)) return false;
    done += want;
  }
  return true;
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
