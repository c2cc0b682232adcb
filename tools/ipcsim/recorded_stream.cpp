/*
 * Turns a RecordedFile's date, start time and channel mask into generator options and stores the
 * finished bytes back in the same file, so those fields must be set before the call.
 */
#include "recorded_stream.h"

#include <ctime>

namespace ipcsim {

void RecordStream(RecordedFile& file, const std::vector<mkstream::AccessUnit>& video,
                  std::span<const int16_t> audio) {
  mkstream::HeaderOptions header;
  mkstream::SetModel(header, kRecordingModelCode, kRecordingStreamType);
  std::tm start{};
  start.tm_year = file.year - 1900;
  start.tm_mon = file.month - 1;
  start.tm_mday = file.day;
  start.tm_hour = file.start_hour;
  start.tm_min = file.start_minute;
  start.tm_sec = file.start_second;
  mkstream::StreamOptions options;
  // timegm reads the fields as UTC, so the microsecond stamp does not depend on the host's time
  // zone.
  options.first_time_stamp = static_cast<uint64_t>(::timegm(&start)) * 1000000u;
  // Channel k (bit k - 1 of the mask, the lowest set) is recorded as
  // stream k - 1.
  for (int bit = 0; bit < 16; ++bit)
    if (file.channel_mask & (1u << bit)) {
      options.stream_number = bit;
      break;
    }
  options.audio = audio.empty() ? mkstream::AudioCoding::kNone : mkstream::AudioCoding::kG711Mu;
  file.stream = mkstream::MakeRecordedFile(header, video, audio, options).bytes;
}

}  // namespace ipcsim
