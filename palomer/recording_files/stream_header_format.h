// The recording format a DVR channel's 512-byte stream header gives: frame
// rate and picture size of the channel, and the device's G.711 audio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recording_files/avi_record.h"

namespace palomer::recording_files {

constexpr size_t kStreamHeaderSize = 512;

// Stream-type codes with their own picture sizes and audio.
constexpr uint32_t kStreamTypeMegapixel = 0x0501961A;
constexpr uint32_t kStreamTypeHd = 0x0501961B;
constexpr uint32_t kStreamTypeHdAudioALaw = 0x0501961C;

// Sets the video and audio format fields (offsets 0 to 52) of `record` from
// `header` (kStreamHeaderSize bytes) for `channel` of a device with
// `stream_type`.
void ReadStreamHeaderFormat(const uint8_t* header, int channel, uint32_t stream_type, AviRecord& record);

}  // namespace palomer::recording_files
