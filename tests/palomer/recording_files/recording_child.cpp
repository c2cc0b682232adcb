// A recording process for the crash tests: records channels into the record
// folder layout through the real writers until it is killed, the even
// channels as a camera (AviFrameWriter, pictures and mu-law audio) and the
// odd ones as a DVR (AviStreamWriter, a device stream with audio), round
// after round. It prints "recording" once every file holds more than
// `--ready-bytes` on the disk, then goes on writing (so that a kill finds
// writes under way) until each file holds `--most-bytes`, and then waits to
// be killed.
//
// Usage: avi_recording_child RECORD_FOLDER [--channels N] [--ready-bytes B] [--most-bytes B]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_stream_writer.h"
#include "recording_files/recording_path.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace {

using palomer::recording_files::AviFrameWriter;
using palomer::recording_files::AviStreamWriter;

constexpr uint32_t kStreamType = 0x02079602;
const int32_t kVideoFormat[5] = {0, 288, 352, 0, 25};
const int32_t kAudioFormat[9] = {palomer::recording_files::kAudioG711MuLaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

uint64_t SizeOnDisk(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

struct Channel {
  std::string path;
  std::unique_ptr<AviFrameWriter> camera;
  std::unique_ptr<AviStreamWriter> dvr;
  size_t next = 0;  // next picture (camera) or byte of the stream's chunks (DVR)
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RECORD_FOLDER [--channels N] [--ready-bytes B] [--most-bytes B]\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  int channels = 16;
  uint64_t ready_bytes = 3u << 19, most_bytes = 6u << 20;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (option == "--channels") channels = static_cast<int>(value);
    if (option == "--ready-bytes") ready_bytes = value;
    if (option == "--most-bytes") most_bytes = value;
  }
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  const auto coded = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
  if (units.empty() || coded.empty()) return 3;
  const std::vector<uint8_t> audio(coded.begin(), coded.end());

  // The DVR's stream: its header, then the chunks that are fed over and over.
  mkstream::HeaderOptions header;
  mkstream::SetModel(header, 0x01000207, kStreamType);
  header.channels = {mkstream::ChannelRecord{1, 25, 2}};
  mkstream::StreamOptions options;
  options.audio = mkstream::AudioCoding::kG711Mu;
  const auto pcm = mkstream::DecodeG711(audio, false);
  const mkstream::Stream stream = mkstream::MakeRecordedFile(header, units, pcm, options);
  const std::vector<uint8_t> chunks(stream.bytes.begin() + mkstream::kStreamHeaderSize, stream.bytes.end());

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char month[8];
  std::strftime(month, sizeof month, "%Y%m", &local);
  std::vector<Channel> all(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    char sub[32];
    std::snprintf(sub, sizeof sub, "ch%02d/", c + 1);
    const std::string dir = folder + "IP_127.0.0.1/" + month + "/" + sub;
    std::filesystem::create_directories(dir);
    Channel& ch = all[static_cast<size_t>(c)];
    ch.path = dir + palomer::recording_files::RecordFileName(c + 1, local);
    if (c % 2 == 0) {
      ch.camera = std::make_unique<AviFrameWriter>(ch.path, c);
      if (!ch.camera->SetFormat(kVideoFormat, kAudioFormat)) return 4;
    } else {
      ch.dvr = std::make_unique<AviStreamWriter>(ch.path, c);
      ch.dvr->SetStreamType(kStreamType);
      if (!ch.dvr->Write(stream.bytes.data(), mkstream::kStreamHeaderSize)) return 4;
    }
  }

  bool reported = false;
  for (;;) {
    bool all_ready = true, all_full = true;
    for (Channel& ch : all) {
      const uint64_t size = SizeOnDisk(ch.path);
      all_ready = all_ready && size > ready_bytes;
      if (size >= most_bytes) continue;
      all_full = false;
      if (ch.camera) {
        const auto& unit = units[ch.next++ % units.size()].bytes;
        ch.camera->WriteFrame(AviFrameWriter::kVideoFrame, unit.data(), static_cast<int>(unit.size()));
        std::vector<uint8_t> frame = {0, 1, 160, 0};
        for (size_t s = 0; s < 320; ++s) frame.push_back(audio[(ch.next * 320 + s) % audio.size()]);
        ch.camera->WriteFrame(AviFrameWriter::kAudioFrame, frame.data(), static_cast<int>(frame.size()));
      } else {
        // Blocks that end anywhere in a chunk, as a network delivers them.
        const size_t at = ch.next % chunks.size();
        const size_t n = std::min<size_t>(3001, chunks.size() - at);
        ch.dvr->Write(chunks.data() + at, n);
        ch.next += n;
      }
    }
    if (all_ready && !reported) {
      std::printf("recording\n");
      std::fflush(stdout);
      reported = true;
    }
    if (all_full) ::pause();
  }
}
