// mkstream: makes a live stream or a recorded file of our DVRs from an H.264
// elementary stream and optional G.711 audio. Run with --help for the options.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mkstream.h"

namespace {

const char kUsage[] =
    "usage: mkstream --video IN.264 -o OUT [options]\n"
    "  --audio-in FILE      raw G.711 audio, 8 kHz mono (--audio-law mu|a, default mu)\n"
    "  --audio CODING       g711u, g711a, adpcm or none (default: none, or g711u with --audio-in)\n"
    "  --audio-digit C      audio coding digit of the chunk identifiers (default 5 G.711, 3 ADPCM)\n"
    "  --block-samples N    audio samples per block (default 320)\n"
    "  --layout L           live (no header), new or old (default new)\n"
    "  --model CODE[:TYPE]  device model code and stream-type code (default first row of CODE)\n"
    "  --row N              model table row 0..58 instead of --model\n"
    "  --step N             frame-rate step (new layout) or frame-rate value (old layout)\n"
    "  --ntsc               30-frame family\n"
    "  --start YYMMDDhhmmss --end YYMMDDhhmmss   old-layout start and end time\n"
    "  --stream N           stream number 0..16 (default 0)\n"
    "  --first-ts US --interval US   time stamps (default 1700000000000000, 40000)\n"
    "  --size WxH --fps N   what key frames announce (default 352x288, 25)\n"
    "  --no-pad             do not pad chunks to 8 bytes\n"
    "  --manifest FILE      write one line per chunk\n";

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "mkstream: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

unsigned long long Number(const std::string& s) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0') Fail("not a number: " + s);
  return v;
}

mkstream::ClockTime Time(const std::string& s) {
  if (s.size() != 12) Fail("time must be YYMMDDhhmmss: " + s);
  auto two = [&](int i) { return static_cast<uint8_t>(Number(s.substr(static_cast<std::size_t>(i), 2))); };
  return {two(0), two(2), two(4), two(6), two(8), two(10)};
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string video_path, audio_path, out_path, manifest_path, layout = "new", coding, law = "mu";
  mkstream::HeaderOptions header;
  mkstream::StreamOptions options;
  bool model_set = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) Fail("missing value after " + a);
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--video") {
      video_path = value();
    } else if (a == "-o") {
      out_path = value();
    } else if (a == "--audio-in") {
      audio_path = value();
    } else if (a == "--audio-law") {
      law = value();
    } else if (a == "--audio") {
      coding = value();
    } else if (a == "--audio-digit") {
      const std::string& d = value();
      if (d.size() != 1) Fail("audio digit is one character");
      options.audio_digit = d[0];
    } else if (a == "--block-samples") {
      options.audio_block_samples = static_cast<int>(Number(value()));
    } else if (a == "--layout") {
      layout = value();
    } else if (a == "--model") {
      const std::string& v = value();
      const auto colon = v.find(':');
      const uint32_t model = static_cast<uint32_t>(Number(v.substr(0, colon)));
      const bool found = colon == std::string::npos
                             ? mkstream::SetModel(header, model)
                             : mkstream::SetModel(header, model, static_cast<uint32_t>(Number(v.substr(colon + 1))));
      if (!found) Fail("no model table row for " + v);
      model_set = true;
    } else if (a == "--row") {
      if (!mkstream::SetModelRow(header, Number(value()))) Fail("row must be 0..58");
      model_set = true;
    } else if (a == "--step") {
      header.frame_rate_step = static_cast<uint8_t>(Number(value()));
      header.channels.front().frame_rate = header.frame_rate_step;
    } else if (a == "--ntsc") {
      header.pal = false;
    } else if (a == "--start") {
      header.start = Time(value());
    } else if (a == "--end") {
      header.end = Time(value());
    } else if (a == "--stream") {
      options.stream_number = static_cast<int>(Number(value()));
      if (options.stream_number > 16) Fail("stream number must be 0..16");
    } else if (a == "--first-ts") {
      options.first_time_stamp = Number(value());
    } else if (a == "--interval") {
      options.frame_interval = static_cast<uint32_t>(Number(value()));
    } else if (a == "--fps") {
      options.frames_per_second = static_cast<uint32_t>(Number(value()));
    } else if (a == "--size") {
      const std::string& v = value();
      const auto x = v.find('x');
      if (x == std::string::npos) Fail("size must be WxH");
      options.width = static_cast<int16_t>(Number(v.substr(0, x)));
      options.height = static_cast<int16_t>(Number(v.substr(x + 1)));
    } else if (a == "--no-pad") {
      options.pad_video = options.pad_audio = false;
    } else if (a == "--manifest") {
      manifest_path = value();
    } else {
      Fail("unknown option " + a);
    }
  }
  if (video_path.empty() || out_path.empty()) Fail("--video and -o are required");
  if (layout == "old") header.layout = mkstream::HeaderLayout::kOld;
  else if (layout != "new" && layout != "live") Fail("layout must be live, new or old");
  if (layout != "live" && !model_set) mkstream::SetModelRow(header, 0);

  if (coding.empty()) coding = audio_path.empty() ? "none" : "g711u";
  if (coding == "g711u") options.audio = mkstream::AudioCoding::kG711Mu;
  else if (coding == "g711a") options.audio = mkstream::AudioCoding::kG711A;
  else if (coding == "adpcm") options.audio = mkstream::AudioCoding::kImaAdpcm;
  else if (coding != "none") Fail("unknown audio coding " + coding);
  if (options.audio != mkstream::AudioCoding::kNone && audio_path.empty()) Fail("--audio needs --audio-in");
  if (law != "mu" && law != "a") Fail("--audio-law must be mu or a");

  const auto video = mkstream::ReadAccessUnits(video_path);
  if (video.empty()) Fail("no H.264 access units in " + video_path);
  std::vector<int16_t> pcm;
  if (!audio_path.empty()) pcm = mkstream::DecodeG711(ReadAll(audio_path), law == "a");

  const mkstream::Stream s = layout == "live" ? mkstream::MakeLiveStream(video, pcm, options)
                                              : mkstream::MakeRecordedFile(header, video, pcm, options);
  if (!mkstream::WriteFile(out_path, s.bytes)) Fail("cannot write " + out_path);
  if (!manifest_path.empty()) {
    const std::string m = mkstream::Manifest(s);
    if (!mkstream::WriteFile(manifest_path, std::span(reinterpret_cast<const uint8_t*>(m.data()), m.size())))
      Fail("cannot write " + manifest_path);
  }
  std::printf("mkstream: %zu bytes, %zu chunks (%zu pictures)\n", s.bytes.size(), s.chunks.size(),
              s.Video().size());
  return 0;
}
