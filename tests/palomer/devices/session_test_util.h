// Small helpers of the session tests: waiting for a condition, counting
// this process's threads, listing the files of a folder tree, and what
// ffprobe reads in a recording.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace palomer::devices::test {

// Polls `done` every 20 ms until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Threads of this process, all or those with the given name.
int ThreadCount();
int ThreadsNamed(const std::string& name);
// Whether `text` fits `pattern`, where '#' stands for one decimal digit and
// every other character for itself.
bool FitsPattern(const std::string& text, const std::string& pattern);
// Regular files below `folder`, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);

struct RecordingProbe {
  bool has_video = false;
  bool has_audio = false;
  std::string video_codec;
  std::string audio_codec;
  int video_packets = 0;
  int audio_packets = 0;
  double duration = 0;  // seconds, from the video packet count at the stream's rate
};
// What ffprobe reads in an AVI recording.
RecordingProbe ProbeRecording(const std::string& path);

}  // namespace palomer::devices::test
