/*
 * Builds the small fixed byte structures of a recording and writes the closing parts at explicit
 * offsets. WriteIndexList takes its position and entry count from the record and pulls the entries
 * through a callback in blocks, so the source can be any store. Every write goes through WriteAt,
 * which either completes or reports failure; after a failure, part of the data may already be in
 * the file.
 */
#include "recording_files/avi_layout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "recording_files/drive_io.h"
#include "base_services/le_bytes.h"

namespace palomer::recording_files {
namespace {

constexpr size_t kIndexCopyEntries = 4096;

}  // namespace

std::array<uint8_t, kChunkHeadSize> ChunkHead(const char (&id)[5], uint32_t length) {
  std::array<uint8_t, kChunkHeadSize> head{};
  le::PutTag(head.data(), id);
  le::Put32(head.data() + 4, length);
  return head;
}

std::array<uint8_t, kIndexEntrySize> IndexEntry(const char (&id)[5], uint32_t flags, uint32_t offset,
                                                uint32_t length) {
  std::array<uint8_t, kIndexEntrySize> entry{};
  le::PutTag(entry.data(), id);
  le::Put32(entry.data() + 4, flags);
  le::Put32(entry.data() + 8, offset);
  le::Put32(entry.data() + 12, length);
  return entry;
}

bool WriteAt(int fd, const uint8_t* data, size_t length, uint64_t offset, DriveIo* io) {
  while (length > 0) {
    const ssize_t n = DriveWrite(io, fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Moves all three on together, so a partial write resumes at its first unwritten byte.
    data += n, length -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return true;
}

ssize_t ReadAt(int fd, uint8_t* data, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, data + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file is no error: the short count tells the caller how much was there.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteIndexList(int avi_fd, const AviRecord& record, const ReadIndexEntries& read, DriveIo* io) {
  if (avi_fd < 0 || !read) return false;
  // The record keeps its counts in signed words; going through uint32_t keeps a value above 2^31 -
  // 1 from turning into a huge 64-bit number.
  const uint64_t movi = static_cast<uint32_t>(record.movi_bytes);
  const uint64_t total = static_cast<uint32_t>(record.index_entries);
  const uint64_t at = kHeaderSize + movi;
  // The size covers the entries without this 8-byte head: 3 entries give 48. With no entries the
  // head alone is written.
  const auto head = ChunkHead("idx1", static_cast<uint32_t>(kIndexEntrySize * total));
  if (!WriteAt(avi_fd, head.data(), head.size(), at, io)) return false;
  const bool audio_only = IsAudioOnly(record);
  std::vector<uint8_t> block(kIndexEntrySize * kIndexCopyEntries);
  for (uint64_t done = 0; done < total;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kIndexCopyEntries, total - done));
    if (!read(done, want, block.data())) return false;
    if (audio_only) {
      for (size_t e = 0; e < want; ++e) {
        uint8_t* entry = block.data() + e * kIndexEntrySize;
        le::PutTag(entry, kAudioOnlyChunkId);
        const uint64_t offset = le::Get32(entry + 8);
        // The smallest offset is 4, the first chunk at byte 512. The four tag bytes must end
        // before the list: with movi = 100, offset 100 covers bytes 608 to 611 and passes, while
        // 101 would run into the list at 612.
        if (offset < 4 || offset + 4 > movi + 4) return false;
        // The chunk's own tag is changed along with its entry, so that both name the same stream.
        if (!WriteAt(avi_fd, entry, 4, kMoviIdOffset + offset, io)) return false;
      }
    }
    if (!WriteAt(avi_fd, block.data(), want * kIndexEntrySize, at + head.size() + done * kIndexEntrySize, io))
      return false;
    done += want;
  }
  return true;
}

bool WriteClosedHeader(int avi_fd, const AviRecord& record, uint64_t audio_bytes, DriveIo* io) {
  if (avi_fd < 0) return false;
  const auto header = BuildClosedHeader(record, audio_bytes);
  return WriteAt(avi_fd, header.data(), header.size(), 0, io);
}

}  // namespace palomer::recording_files
