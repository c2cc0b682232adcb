// What ffprobe and ffmpeg make of a recording: its streams, its packets,
// decoding errors and the video stream copied out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace palomer::recording_files::test {

bool FileExists(const std::string& path);

struct ProbedStream {
  std::map<std::string, std::string> fields;  // ffprobe's names
  std::string Text(const std::string& key) const;
  double Number(const std::string& key) const;  // NaN when absent
};

// The streams with packets counted (ffprobe -count_packets).
std::vector<ProbedStream> ProbeStreams(const std::string& path);
// The first stream of a type ("video" or "audio"), or nullptr.
const ProbedStream* FindStream(const std::vector<ProbedStream>& streams, const std::string& type);

struct ProbedPacket {
  int stream = 0;
  int64_t size = 0;
  int64_t pos = -1;
  bool key = false;
};
// The packets in file order; `extra` goes before the input (for example an
// input format).
std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::vector<std::string>& extra = {});

// The duration ffprobe gives the file (-show_entries format=duration), in
// seconds; NaN when it gives none.
double ProbeDuration(const std::string& path);

// What `ffmpeg -v error -xerror -i path -f null -` prints (empty when it
// decodes cleanly); "exit <n>" is added when it fails.
std::string DecodeErrors(const std::string& path);

// The first video stream copied out as raw H.264 (ffmpeg -c copy), and the
// first audio stream as raw samples in `format` ("mulaw", "alaw").
std::vector<uint8_t> CopyVideoOut(const std::string& path, const std::string& scratch);
std::vector<uint8_t> CopyAudioOut(const std::string& path, const std::string& format, const std::string& scratch);

// H.264 access units of a raw .264 file as ffmpeg's parser splits them.
struct RawAccessUnit {
  std::vector<uint8_t> bytes;
  bool key = false;
};
std::vector<RawAccessUnit> SplitWithFfprobe(const std::string& path);

}  // namespace palomer::recording_files::test
