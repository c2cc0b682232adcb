/*
 * Converts the record between its struct form and 76 little-endian bytes. One table of member
 * pointers drives both directions and the two setters, so a field's place in the table, times 4,
 * is its offset in the file. Reordering the table changes the file format.
 */
#include "recording_files/avi_record.h"

#include "base_services/le_bytes.h"

namespace palomer::recording_files {
namespace {

// The fields in file order; the record is 19 consecutive 32-bit words.
constexpr int32_t AviRecord::*kFields[] = {
    &AviRecord::reserved0,          &AviRecord::height,
    &AviRecord::width,              &AviRecord::reserved12,
    &AviRecord::frames_per_second,  &AviRecord::audio_format,
    &AviRecord::audio_sample_rate,  &AviRecord::audio_bits_per_sample,
    &AviRecord::audio_bit_rate,     &AviRecord::audio_block_align,
    &AviRecord::audio_channels,     &AviRecord::reserved44,
    &AviRecord::reserved48,         &AviRecord::reserved52,
    &AviRecord::index_entries,      &AviRecord::audio_chunks,
    &AviRecord::video_frames,       &AviRecord::movi_bytes,
    &AviRecord::stream_bytes_consumed,
};
// Catches a missing or extra field, but not two that are swapped.
static_assert(sizeof(kFields) / sizeof(kFields[0]) * 4 == AviRecord::kSize);
// The counts begin after these 14 words, at offset 56.
static_assert(AviRecord::kVideoWords + AviRecord::kAudioWords == 14);

}  // namespace

std::array<uint8_t, AviRecord::kSize> AviRecord::Serialize() const {
  std::array<uint8_t, kSize> out{};
  size_t offset = 0;
  for (auto field : kFields) {
    le::Put32(out.data() + offset, static_cast<uint32_t>(this->*field));
    offset += 4;
  }
  return out;
}

// Takes any values as they are; the caller must supply 76 readable bytes and judge the contents.
AviRecord AviRecord::Parse(const uint8_t* bytes) {
  AviRecord r;
  size_t offset = 0;
  for (auto field : kFields) {
    r.*field = static_cast<int32_t>(le::Get32(bytes + offset));
    offset += 4;
  }
  return r;
}

void AviRecord::SetVideoWords(const int32_t (&words)[kVideoWords]) {
  for (size_t i = 0; i < kVideoWords; ++i) this->*kFields[i] = words[i];
}

void AviRecord::SetAudioWords(const int32_t (&words)[kAudioWords]) {
  // Skips the five video words: words[0] lands in audio_format at offset 20.
  for (size_t i = 0; i < kAudioWords; ++i) this->*kFields[kVideoWords + i] = words[i];
}

}  // namespace palomer::recording_files
