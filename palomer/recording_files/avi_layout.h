// The chunk and index bytes of a recording and the two closing steps, shared
// by the writers (closing a file they wrote) and by the finishing of files
// a crash left open: the "idx1" list behind the chunks and the closed header
// over the first 512 bytes.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "recording_files/avi_header.h"
#include "recording_files/avi_record.h"

namespace palomer::recording_files {

class DriveIo;

inline constexpr char kVideoChunkId[5] = "00dc";
inline constexpr char kAudioChunkId[5] = "01wb";
// The audio chunks of a file without video, whose only stream is the audio.
inline constexpr char kAudioOnlyChunkId[5] = "00wb";
constexpr size_t kChunkHeadSize = 8;

// A chunk's data followed by its pad byte when the length is odd.
inline uint32_t PaddedLength(uint32_t length) { return length + (length & 1u); }

// "<id>", length.
std::array<uint8_t, kChunkHeadSize> ChunkHead(const char (&id)[5], uint32_t length);
// "<id>", flags, offset of the chunk from the "movi" identifier, length.
std::array<uint8_t, kIndexEntrySize> IndexEntry(const char (&id)[5], uint32_t flags, uint32_t offset,
                                                uint32_t length);

// Whether a file of these counts keeps its audio chunks as stream 0.
inline bool IsAudioOnly(const AviRecord& r) { return r.video_frames == 0 && r.audio_chunks > 0; }

// Writes all `length` bytes at `offset` (false on any error or a short
// write), through `io` when given (drive_io.h).
bool WriteAt(int fd, const uint8_t* data, size_t length, uint64_t offset, DriveIo* io = nullptr);
// Reads up to `length` bytes at `offset`; the count read (less at the end of
// the file), or -1 on error.
ssize_t ReadAt(int fd, uint8_t* data, size_t length, uint64_t offset);

// Copies `count` index entries from entry `first` on into `out`.
using ReadIndexEntries = std::function<bool(uint64_t first, size_t count, uint8_t* out)>;

// Writes "idx1" at 512 + the record's movi bytes and behind it the record's
// index_entries entries (in the form IndexEntry gives), taken from `read`.
// In a file without video every audio chunk and entry is retagged
// kAudioOnlyChunkId. False when a read or write failed or an entry points
// outside the chunks. The writes go through `io` when given.
bool WriteIndexList(int avi_fd, const AviRecord& record, const ReadIndexEntries& read, DriveIo* io = nullptr);

// Writes the closed header (BuildClosedHeader) over the first 512 bytes.
bool WriteClosedHeader(int avi_fd, const AviRecord& record, uint64_t audio_bytes, DriveIo* io = nullptr);

}  // namespace palomer::recording_files
