/*
 * Turns one channel's record in the stream header, together with the device's stream type, into
 * the format fields of an AviRecord. The record supplies the frame rate and a size code whose
 * meaning depends on the stream type; the audio fields are fixed apart from the choice of A-law or
 * mu-law.
 */
#include "recording_files/stream_header_format.h"

namespace palomer::recording_files {
namespace {

// Four 40-byte channel records from offset 100; the second byte holds the
// frame rate (low 5 bits), the third the resolution code.
constexpr size_t kChannelRecords = 100;
constexpr size_t kChannelRecordSize = 40;

struct Size {
  int32_t width;
  int32_t height;
};

// A code outside its type's table gives 0 x 0, while the HD types take every code but 0 and 3 as
// 1920 x 1080.
Size PictureSize(uint8_t code, uint32_t stream_type) {
  if (stream_type == kStreamTypeHd || stream_type == kStreamTypeHdAudioALaw) {
    return code == 0 || code == 3 ? Size{1280, 720} : Size{1920, 1080};
  }
  if (stream_type == kStreamTypeMegapixel) {
    static constexpr Size kSizes[] = {{1600, 1200}, {1280, 720}, {640, 480}, {320, 240}, {160, 120}};
    return code < 5 ? kSizes[code] : Size{0, 0};
  }
  static constexpr Size kSizes[] = {{720, 576}, {720, 288}, {352, 288}, {176, 144}};
  return code < 4 ? kSizes[code] : Size{0, 0};
}

}  // namespace

void ReadStreamHeaderFormat(const uint8_t* header, int channel, uint32_t stream_type, AviRecord& r) {
  // Channels share four records, so 5 reads record 1; adding 4 keeps a negative channel in range,
  // -1 giving 3.
  const int k = ((channel % 4) + 4) % 4;
  const uint8_t* channel_record = header + kChannelRecords + kChannelRecordSize * static_cast<size_t>(k);
  const Size size = PictureSize(channel_record[2], stream_type);
  r.reserved0 = r.reserved12 = 0;
  r.frames_per_second = channel_record[1] & 0x1F;
  r.width = size.width;
  r.height = size.height;
  const bool hd = stream_type == kStreamTypeHd || stream_type == kStreamTypeHdAudioALaw;
  r.audio_format = hd ? kAudioG711ALaw : kAudioG711MuLaw;
  r.audio_sample_rate = 8000;
  r.audio_bits_per_sample = 8;
  r.audio_bit_rate = 64000;
  r.audio_block_align = 1;
  r.audio_channels = 1;
  r.reserved44 = r.reserved48 = r.reserved52 = 0;
}

}  // namespace palomer::recording_files
