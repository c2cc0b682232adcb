#include "player_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_record.h"
#include "recording_files/avi_stream_writer.h"
#include "mkstream.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace playersdk::test {
namespace {

using palomer::test::Fixture;
using palomer::test::ReadFileBytes;
using palomer::test::RunCommand;

constexpr int kPictures = 100;  // the 4-second fixture at 25 per second
constexpr std::size_t kSoundPerPicture = 320;  // 40 ms of 8 kHz mu-law
const int32_t kCameraSound[9] = {palomer::recording_files::kAudioG711MuLaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

using palomer::recording_files::AviFrameWriter;

void Ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  const int rc = RunCommand(argv);
  EXPECT_EQ(rc, 0) << "ffmpeg failed";
}

// ffprobe's count of the pictures of a file; 0 when it gives none.
int ProbePictures(const std::string& path) {
  std::string out;
  RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
              "stream=nb_read_packets", "-of", "csv=p=0", path},
             &out);
  return std::atoi(out.c_str());
}

// Records each picture of `units` as a camera does, then the 40 ms of mu-law
// sound after it, taken on from `sound_at` in `ulaw`. False when the writer
// refused a frame.
bool RecordPictures(AviFrameWriter& w, const std::vector<mkstream::AccessUnit>& units,
                    const std::vector<uint8_t>& ulaw, std::size_t* sound_at) {
  for (const auto& u : units) {
    if (!w.WriteFrame(AviFrameWriter::kVideoFrame, u.bytes.data(), static_cast<int>(u.bytes.size()))) return false;
    std::vector<uint8_t> frame = {0, 1, 160, 0};
    for (std::size_t i = 0; i < kSoundPerPicture; ++i) frame.push_back(ulaw[(*sound_at)++ % ulaw.size()]);
    if (!w.WriteFrame(AviFrameWriter::kAudioFrame, frame.data(), static_cast<int>(frame.size()))) return false;
  }
  return true;
}

// A camera recording, closed.
void MakeFrameAvi(const std::string& dir, std::vector<PlayerFile>* files) {
  const auto units = mkstream::ReadAccessUnits(Fixture("h264_352x288"));
  const auto ulaw = ReadFileBytes(Fixture("g711u_8k"));
  const std::string path = dir + "/camera.avi";
  AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 288, 352, 0, 25};
  w.SetFormat(video, kCameraSound);
  std::size_t sound_at = 0;
  EXPECT_TRUE(RecordPictures(w, units, ulaw, &sound_at));
  EXPECT_TRUE(w.Close());
  files->push_back({"frame_avi", path, path, ProbeDuration(path)});
}

// A D1 camera's recording as a crash leaves it on the drive: the open header
// and no index, the chunks that went from the writer's buffer to the drive,
// the last of them cut anywhere. The camera records its pictures round after
// round until the drive holds more than a round of them, and the file is
// copied then, before the writer is closed. Its length is its pictures.
void MakeCutFrameAvi(const std::string& dir, std::vector<PlayerFile>* files) {
  const auto units = mkstream::ReadAccessUnits(Fixture("h264_704x576"));
  const auto ulaw = ReadFileBytes(Fixture("g711u_8k"));
  const std::string path = dir + "/camera_d1.avi";
  AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 576, 704, 0, 25};
  w.SetFormat(video, kCameraSound);
  std::uintmax_t round_bytes = 0;
  for (const auto& u : units) round_bytes += u.bytes.size() + kSoundPerPicture;
  std::size_t sound_at = 0;
  for (int round = 0; std::filesystem::file_size(path) <= round_bytes; ++round) {
    ASSERT_LT(round, 50) << "the drive got no pictures of " << round << " rounds";
    ASSERT_TRUE(RecordPictures(w, units, ulaw, &sound_at));
  }
  const std::string cut = dir + "/camera_cut.avi";
  std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(w.Close());
  files->push_back({"frame_avi_cut", cut, cut, ProbePictures(cut) / 25.0});
}

mkstream::Stream Recording(mkstream::HeaderLayout layout, mkstream::AudioCoding coding) {
  const auto units = mkstream::ReadAccessUnits(Fixture("h264_352x288"));
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, 0x01000207));
  h.layout = layout;
  mkstream::StreamOptions o;
  o.audio = coding;
  std::vector<int16_t> pcm(8000 * 4);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(((i * 37) % 4000) - 2000);
  return mkstream::MakeRecordedFile(h, units, pcm, o);
}

void MakeRecordings(const std::string& dir, std::vector<PlayerFile>* files) {
  const std::string source = Fixture("h264_352x288");
  const auto g711 = Recording(mkstream::HeaderLayout::kNew, mkstream::AudioCoding::kG711Mu);
  const auto adpcm = Recording(mkstream::HeaderLayout::kOld, mkstream::AudioCoding::kImaAdpcm);
  mkstream::WriteFile(dir + "/new_g711.dat", g711.bytes);
  mkstream::WriteFile(dir + "/old_adpcm.dat", adpcm.bytes);
  files->push_back({"recording_new_g711", dir + "/new_g711.dat", source, kPictures / 25.0});
  files->push_back({"recording_old_adpcm", dir + "/old_adpcm.dat", source, kPictures / 25.0});
  // The same stream recorded to AVI by the stream writer.
  const std::string avi = dir + "/stream.avi";
  palomer::recording_files::AviStreamWriter w(avi, 0);
  w.SetStreamType(0x02079602);
  w.Write(g711.bytes.data(), g711.bytes.size());
  w.Close();
  files->push_back({"stream_avi", avi, avi, ProbeDuration(avi)});
}

void MakeFfmpegFiles(const std::string& dir, std::vector<PlayerFile>* files) {
  const std::string h264 = Fixture("h264_352x288");
  const std::string ulaw = Fixture("g711u_8k");
  Ffmpeg({"-r", "25", "-i", h264, "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", ulaw, "-c:v", "copy", "-c:a", "aac",
          "-shortest", dir + "/clip.mp4"});
  files->push_back({"mp4", dir + "/clip.mp4", dir + "/clip.mp4", ProbeDuration(dir + "/clip.mp4")});
  Ffmpeg({"-r", "25", "-i", h264, "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", ulaw, "-c:v", "copy", "-c:a",
          "wmav2", "-shortest", dir + "/clip.asf"});
  files->push_back({"asf", dir + "/clip.asf", dir + "/clip.asf", ProbeDuration(dir + "/clip.asf")});
  std::filesystem::copy_file(h264, dir + "/clip.264", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(h264, dir + "/clip.h264", std::filesystem::copy_options::overwrite_existing);
  files->push_back({"raw_264", dir + "/clip.264", dir + "/clip.264", kPictures / 25.0, true});
  files->push_back({"raw_h264", dir + "/clip.h264", dir + "/clip.h264", kPictures / 25.0, true});
  // Raw streams the caller leaves to the content (media word 0 = 0), by any
  // name; their length is their pictures at the 30 per second asked for.
  std::filesystem::copy_file(h264, dir + "/x.H264X", std::filesystem::copy_options::overwrite_existing);
  files->push_back({"raw_264_by_content", dir + "/clip.264", dir + "/clip.264", kPictures / 30.0});
  files->push_back({"raw_h264x_by_content", dir + "/x.H264X", dir + "/x.H264X", kPictures / 30.0});
}

}  // namespace

double ProbeDuration(const std::string& path) {
  std::string out;
  RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out);
  char* end = nullptr;
  const double d = std::strtod(out.c_str(), &end);
  return end == out.c_str() ? -1 : d;
}

const std::vector<PlayerFile>& PlayableFiles() {
  static std::once_flag once;
  static std::vector<PlayerFile> files;
  std::call_once(once, [] {
    // Each test runs in a process of its own: each makes its own files.
    const std::string dir = palomer::test::ScratchDir("player_files_" + std::to_string(::getpid()));
    MakeFrameAvi(dir, &files);
    MakeCutFrameAvi(dir, &files);
    MakeRecordings(dir, &files);
    MakeFfmpegFiles(dir, &files);
    for (auto& f : files)
      if (f.duration_seconds <= 0) f.duration_seconds = kPictures / 25.0;
  });
  return files;
}

const PlayerFile& PlayableFile(const std::string& name) {
  for (const auto& f : PlayableFiles())
    if (f.name == name) return f;
  ADD_FAILURE() << "no file " << name;
  static const PlayerFile none;
  return none;
}

}  // namespace playersdk::test
