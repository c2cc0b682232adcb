/*
 * Gives the session tests ways to watch a run from outside: polling, file listings, a
 * picture-counting sink, and recordings read back through ffprobe and ImageMagick. FilesBelow
 * waits for pending finishes first, so that it lists settled names. MemorySink is driven by the
 * media library's callback, and a test polls its atomic counters meanwhile, for instance with
 * WaitFor.
 */
#include "session_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "avi_probe.h"
#include "recording_files/finishing_files.h"
#include "support/child_process.h"

namespace palomer::devices::test {

// The condition is tested before the clock, so `done` runs at least once even with a zero limit,
// and once more after the last sleep.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool FitsPattern(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // With pattern "##.avi", "07.avi" fits and "x7.avi" does not; "7.avi" already failed on its
    // length.
    if (pattern[i] == '#' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i]) return false;
  }
  return true;
}

bool WaitForRecordingFinishes() { return recording_files::FinishingFiles::WaitAll(std::chrono::minutes(1)); }

std::vector<std::string> FilesBelow(const std::string& folder) {
  EXPECT_TRUE(WaitForRecordingFinishes()) << "a recording file was never finished";
  std::vector<std::string> out;
  std::error_code ec;
  // A folder that can't be opened gives an empty list, and an error midway ends the walk with what
  // was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

MemorySink::MemorySink() {
  // One static table serves every sink, since the instance travels separately as `this` and comes
  // back as `user`.
  static const QZ_DVR_MEDIA_VIDEO_SINK_S sink = {0, &MemorySink::Present, nullptr};
  window_ = QZ_DVR_MEDIA_RegisterVideoSink(&sink, this);
}

MemorySink::~MemorySink() {
  if (window_) QZ_DVR_MEDIA_UnregisterVideoSink(window_);
}

void MemorySink::Present(void* user, const QZ_DVR_MEDIA_PICTURE_S* p) {
  auto* self = static_cast<MemorySink*>(user);
  self->width_ = p->width;
  self->height_ = p->height;
  // Counted last, so a test that sees the first picture counted also finds its size set.
  ++self->pictures_;
}

std::string IdentifyPicture(const std::string& path) {
  std::string out;
  if (palomer::test::RunCommand({"identify", "-format", "%m %w %h", path}, &out) != 0) return "error: " + out;
  return out;
}

RecordingProbe ProbeRecording(const std::string& path) {
  using palomer::recording_files::test::FindStream;
  using palomer::recording_files::test::ProbeStreams;
  RecordingProbe p;
  const auto streams = ProbeStreams(path);
  if (const auto* v = FindStream(streams, "video")) {
    p.has_video = true;
    p.video_codec = v->Text("codec_name");
    p.video_packets = static_cast<int>(v->Number("nb_read_packets"));
    const std::string rate = v->Text("r_frame_rate");
    const auto slash = rate.find('/');
    const double num = std::atof(rate.substr(0, slash).c_str());
    const double den = slash == std::string::npos ? 1 : std::atof(rate.substr(slash + 1).c_str());
    // A rate of "30000/1001" with 300 packets gives 300 * 1001 / 30000 = 10.01 s; a rate of "0/0"
    // leaves the duration 0.
    if (num > 0 && den > 0) p.duration = p.video_packets * den / num;
  }
  if (const auto* a = FindStream(streams, "audio")) {
    p.has_audio = true;
    p.audio_codec = a->Text("codec_name");
    p.audio_packets = static_cast<int>(a->Number("nb_read_packets"));
  }
  return p;
}

PictureCheck CheckPictures(const std::string& path) {
  using namespace palomer::recording_files::test;
  PictureCheck c;
  const auto streams = ProbeStreams(path);
  const ProbedStream* video = FindStream(streams, "video");
  // Without video `errors` stays empty too, so callers must also look at `packets`.
  if (!video) return c;
  const int index = static_cast<int>(video->Number("index"));
  for (const ProbedPacket& p : ProbePackets(path)) {
    if (p.stream != index) continue;
    // The post-increment makes this true for the first video packet only.
    if (c.packets++ == 0) c.first_key = p.key;
  }
  std::string out;
  if (palomer::test::RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=nb_read_frames", "-of", "csv=p=0", path},
                                &out) == 0)
    c.decoded = std::atoi(out.c_str());
  // The first lines say what is wrong; the rest repeat it picture by picture.
  constexpr std::size_t kErrorsShown = 400;
  c.errors = DecodeErrors(path).substr(0, kErrorsShown);
  return c;
}

}  // namespace palomer::devices::test
