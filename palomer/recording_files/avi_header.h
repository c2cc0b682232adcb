// The first 512 bytes of a recording: the RIFF and "hdrl" headers, the video
// and audio stream lists, a JUNK chunk up to offset 500 that carries the
// writer record at offset 400, and the "movi" list header; the chunks follow
// at offset 512 and the "idx1" index after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recording_files/avi_record.h"

namespace palomer::recording_files {

constexpr size_t kHeaderSize = 512;
constexpr size_t kRecordOffset = 400;
constexpr size_t kJunkEnd = 500;
constexpr size_t kMoviIdOffset = 508;  // index offsets count from here
constexpr size_t kIndexEntrySize = 16;
constexpr size_t kMainHeaderEnd = 88;
constexpr size_t kVideoListSize = 124;
constexpr size_t kAudioListSize = 102;

// Index entry flag of key video frames and of every audio chunk.
constexpr uint32_t kIndexKeyFrame = 0x10;

// Frame rate written into the headers when the record's rate is 0.
constexpr int32_t kDefaultFrameRate = 25;

// The header of a closed file: stream lists for the kinds that were written,
// sizes and lengths from the record's counts; `audio_bytes` is the audio
// payload written, from which the audio stream's length in samples follows.
std::array<uint8_t, kHeaderSize> BuildClosedHeader(const AviRecord& record, uint64_t audio_bytes);

// The header of a file still being written: both stream lists, and zero
// sizes and lengths, so that a file that is never closed still opens and a
// player finds its chunks by reading on to the end of the file.
std::array<uint8_t, kHeaderSize> BuildOpenHeader(const AviRecord& record);

}  // namespace palomer::recording_files
