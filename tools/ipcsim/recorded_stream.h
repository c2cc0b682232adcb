// The bytes of a recording as the camera keeps them: the recorded-stream
// format (a 512-byte stream header of the NVR model, then the chunks), made
// by the stream generator from H.264 access units and 8 kHz audio.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mkstream.h"
#include "recording_store.h"

namespace ipcsim {

// The model the camera's recordings name in their header.
inline constexpr uint32_t kRecordingModelCode = 0x01000608;
inline constexpr uint32_t kRecordingStreamType = 0x0501961C;

// Fills file.stream: pictures 40 ms apart from the file's start time, with
// G.711 mu-law audio when `audio` is not empty. The stream number is the
// index of the lowest channel of the file's mask (channel k: stream k - 1).
void RecordStream(RecordedFile& file, const std::vector<mkstream::AccessUnit>& video,
                  std::span<const int16_t> audio);

}  // namespace ipcsim
