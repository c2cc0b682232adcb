// The files the engine tests play, made at test time: AVI files from the
// program's two recording writers (closed, and cut before closing), device
// recordings from the stream generator in both header layouts, MP4 and ASF
// from ffmpeg, raw H.264 streams (named as such, or left to the content);
// with what real tools say about them.
#pragma once

#include <string>
#include <vector>

namespace playersdk::test {

struct PlayerFile {
  std::string name;
  std::string path;
  // The file ffmpeg decodes to the same pictures (the H.264 source of a
  // recording, which ffmpeg cannot read).
  std::string reference;
  double duration_seconds = 0;  // what ffprobe says, or the pictures at 25 per second
  bool raw = false;             // opened with media word 0 = 4
};

// Every playable file, made once per process in a scratch folder.
const std::vector<PlayerFile>& PlayableFiles();
const PlayerFile& PlayableFile(const std::string& name);

// ffprobe's duration of a file in seconds; negative when it gives none.
double ProbeDuration(const std::string& path);

}  // namespace playersdk::test
