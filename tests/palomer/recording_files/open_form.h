// Recordings closed by the writer, and a closed recording turned back into
// the form it had on the disk while it was being written, as a crash leaves
// it: the open header with the format and no counts, the chunks (audio of a
// file without video still tagged "01wb") and the temporary index beside
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording_files/avi_record.h"

namespace palomer::recording_files::test {

// The format of the recordings ClosedRecording makes: 352x288 pictures at
// 25 a second, mu-law sound at 8 kHz.
inline constexpr int32_t kRecordingVideoFormat[5] = {0, 288, 352, 0, 25};
inline constexpr int32_t kRecordingAudioFormat[9] = {kAudioG711MuLaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

enum class Streams { kVideoAndAudio, kVideo, kAudio };

// A recording of 50 pictures of the 352x288 clip (two key frames) and/or
// 40 ms of mu-law audio a picture, closed by the writer (made as
// `dir`/closed.avi); its bytes.
std::vector<uint8_t> ClosedRecording(const std::string& dir, Streams streams);

struct OpenForm {
  std::vector<uint8_t> avi;
  std::vector<uint8_t> index;
  bool index_beside = true;
};

OpenForm OpenFormOf(const std::vector<uint8_t>& closed);

}  // namespace palomer::recording_files::test
