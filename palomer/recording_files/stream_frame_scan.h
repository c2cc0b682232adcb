// Finds the frames of a DVR stream (video and audio chunks behind the
// 512-byte stream header) in the bytes a recording has buffered. The bytes
// come from a device, so every length is checked against what is held and
// against the largest chunk the buffer can take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace palomer::recording_files {

// Video chunk head: tag at 0 ("?0dc" key, "?1dc" inter), "H264" at 4,
// 32-bit frame length at 8, 16-bit extra head length at 12, then 8 more
// bytes; the extra head and the frame follow the 24 bytes.
constexpr size_t kVideoHeadSize = 24;
// Audio chunk head: tag at 0 ("?1wb" to "?5wb"), 16-bit block size at 4,
// 16-bit total size at 6 (0: one block); the blocks follow, each beginning
// with a 4-byte head of its own that recordings do not keep.
constexpr size_t kAudioHeadSize = 8;
constexpr size_t kAudioDataHeadSize = 4;

struct FoundFrame {
  enum class Kind {
    kNone,        // no complete frame; `start` is where scanning resumes
    kVideo,       // a video frame: `payload`, `payload_length`, `key`
    kAudio,       // `blocks` audio blocks from `payload`, `block_size` apart,
                  // each with `payload_length` samples behind its head
    kEmptyAudio,  // an audio chunk with no samples to store
  };
  Kind kind = Kind::kNone;
  size_t start = 0;  // first byte of the chunk (bytes before it are skipped)
  size_t end = 0;    // one past the chunk without padding
  size_t payload = 0;
  uint32_t payload_length = 0;
  uint32_t block_size = 0;
  uint32_t blocks = 0;
  bool key = false;
  // A key frame whose extra head carries its format: frames per second,
  // width and height (each only when positive).
  bool has_format = false;
  int32_t frames_per_second = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Searches `data[pos, held)` for the next complete frame. A chunk is
// complete when its unpadded end is at most `held`; padding behind it is
// skipped byte by byte like any other unknown byte. A video candidate whose
// chunk would be larger than `max_chunk` is false and skipped.
FoundFrame FindNextFrame(const uint8_t* data, size_t held, size_t pos, size_t max_chunk);

}  // namespace palomer::recording_files
