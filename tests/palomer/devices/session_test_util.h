// Small helpers of the session tests: waiting for a condition, counting
// this process's threads, listing the files of a folder tree, waiting for
// the recordings' finishes, and what ffprobe reads in a recording.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/local_time.h"
#include "support/threads.h"
#include "xj_viruzudo.h"

namespace palomer::devices::test {

// Polls `done` every 20 ms until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Dates for clocks the tests hold.
using palomer::test::LocalTime;
// Threads of this process, all or those with the given name.
using palomer::test::ThreadCount;
using palomer::test::ThreadsNamed;
// Whether `text` fits `pattern`, where '#' stands for one decimal digit and
// every other character for itself.
bool FitsPattern(const std::string& text, const std::string& pattern);
// Waits until every recording file handed on to be finished is finished
// (a recording's stop returns before its files are), a minute at most.
bool WaitForRecordingFinishes();
// Regular files below `folder`, as paths relative to it, sorted, once the
// recordings' finishes under way are done (WaitForRecordingFinishes): what
// a stop leaves.
std::vector<std::string> FilesBelow(const std::string& folder);

// A video sink registered with the media library that counts the pictures
// a channel player presents and keeps the size of the last one.
class MemorySink {
 public:
  MemorySink();
  ~MemorySink();
  MemorySink(const MemorySink&) = delete;
  MemorySink& operator=(const MemorySink&) = delete;
  void* window() const { return window_; }
  int pictures() const { return pictures_.load(); }
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }

 private:
  static void Present(void* user, const QZ_DVR_MEDIA_PICTURE_S* picture);
  void* window_ = nullptr;
  std::atomic<int> pictures_{0};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

// What ImageMagick reads in a picture file: "<format> <width> <height>"
// ("BMP3" for a BMP with the 40-byte information header).
std::string IdentifyPicture(const std::string& path);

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

// What ffmpeg makes of every picture of a recording's video.
struct PictureCheck {
  int packets = 0;          // video packets in the file
  bool first_key = false;   // the first of them is marked a key picture
  int decoded = 0;          // pictures the decoder gave (ffprobe -count_frames)
  std::string errors;       // what `ffmpeg -v error -xerror` printed; empty when clean
};
PictureCheck CheckPictures(const std::string& path);

}  // namespace palomer::devices::test
