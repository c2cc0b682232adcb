// The 76-byte format and count record that both recording writers keep while
// they record and store at offset 400 of every AVI file they close.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace palomer::recording_files {

// Audio format codes of the record (not the wave format tags).
constexpr int32_t kAudioG711ALaw = 5;
constexpr int32_t kAudioG711MuLaw = 6;

struct AviRecord {
  // Video format (offsets 0 to 16).
  int32_t reserved0 = 0;
  int32_t height = 0;
  int32_t width = 0;
  int32_t reserved12 = 0;
  int32_t frames_per_second = 0;
  // Audio format (offsets 20 to 52).
  int32_t audio_format = 0;
  int32_t audio_sample_rate = 0;
  int32_t audio_bits_per_sample = 0;
  int32_t audio_bit_rate = 0;
  int32_t audio_block_align = 0;
  int32_t audio_channels = 0;
  int32_t reserved44 = 0;
  int32_t reserved48 = 0;
  int32_t reserved52 = 0;
  // Counts (offsets 56 to 72).
  int32_t index_entries = 0;
  int32_t audio_chunks = 0;
  int32_t video_frames = 0;
  int32_t movi_bytes = 0;
  int32_t stream_bytes_consumed = 0;

  static constexpr size_t kSize = 76;
  static constexpr size_t kVideoWords = 5;  // offsets 0 to 16
  static constexpr size_t kAudioWords = 9;  // offsets 20 to 52

  std::array<uint8_t, kSize> Serialize() const;
  static AviRecord Parse(const uint8_t* bytes);  // kSize bytes

  // Sets offsets 0..16 and 20..52 from the word lists callers hand over.
  void SetVideoWords(const int32_t (&words)[kVideoWords]);
  void SetAudioWords(const int32_t (&words)[kAudioWords]);
};

}  // namespace palomer::recording_files
