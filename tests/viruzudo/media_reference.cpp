#include "media_reference.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "display/memory_sink.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace viruzudo::test {
namespace {

using palomer::test::ReadFileBytes;
using palomer::test::RunCommand;
using palomer::test::ScratchDir;

std::vector<std::string> FfmpegArgs(std::vector<std::string> tail) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), tail.begin(), tail.end());
  return argv;
}

}  // namespace

std::vector<std::string> FfmpegFrameMd5s(const std::string& path) {
  const std::string out = ScratchDir("framemd5") + "/frames.md5";
  RunCommand(FfmpegArgs(
      {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", out}));
  std::vector<std::string> md5s;
  const auto text = ReadFileBytes(out);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    md5s.push_back(line.substr(line.rfind(',') + 1));
    auto& m = md5s.back();
    m.erase(0, m.find_first_not_of(' '));
  }
  return md5s;
}

std::vector<uint8_t> FfmpegFramePlanes(const std::string& path, int index) {
  const std::string out = ScratchDir("frameplanes") + "/frame.yuv";
  RunCommand(FfmpegArgs({"-i", path, "-vf", "select=eq(n\\," + std::to_string(index) + ")", "-fps_mode",
                         "passthrough", "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", out}));
  return ReadFileBytes(out);
}

std::vector<int16_t> FfmpegPcm(const std::vector<std::string>& input_options, const std::string& path) {
  const std::string out = ScratchDir("pcm") + "/audio.s16";
  std::vector<std::string> args = input_options;
  args.insert(args.end(), {"-i", path, "-ac", "1", "-f", "s16le", out});
  RunCommand(FfmpegArgs(args));
  const auto bytes = ReadFileBytes(out);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

std::string IdentifySize(const std::string& path) {
  std::string out;
  RunCommand({"identify", "-format", "%w %h", path}, &out);
  return out;
}

std::string Md5Hex(const uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string PlanesMd5(const platform::display::Picture& picture) {
  const auto planes = platform::display::MemorySink::TightPlanes(picture);
  return Md5Hex(planes.data(), planes.size());
}

std::vector<int16_t> ReferenceAdpcm(const std::vector<std::vector<uint8_t>>& blocks) {
  // The IMA ADPCM step sizes: 7, then about 10 % more each step, as the
  // standard tables them.
  static const int kSteps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  std::vector<int16_t> out;
  for (const auto& b : blocks) {
    int predictor = static_cast<int16_t>(b[0] | (b[1] << 8));
    int index = std::min<int>(b[2], 88);
    out.push_back(static_cast<int16_t>(predictor));
    for (std::size_t i = 4; i < b.size(); ++i)
      for (int code : {b[i] & 0x0F, b[i] >> 4}) {
        const int step = kSteps[index];
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predictor += (code & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        out.push_back(static_cast<int16_t>(predictor));
        index = std::clamp(index + ((code & 7) < 4 ? -1 : 2 * (code & 7) - 6), 0, 88);
      }
  }
  return out;
}

std::vector<uint8_t> ReferenceBgrBottomUp(const std::vector<uint8_t>& planes, int w, int h) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  if (planes.size() < static_cast<std::size_t>(w) * h + 2u * cw * ch) return {};
  const uint8_t* Y = planes.data();
  const uint8_t* U = Y + static_cast<std::size_t>(w) * h;
  const uint8_t* V = U + static_cast<std::size_t>(cw) * ch;
  auto clip = [](int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int64_t l = 76309LL * (Y[y * w + x] - 16) + 32768;
      const int u = U[(y / 2) * cw + x / 2] - 128, v = V[(y / 2) * cw + x / 2] - 128;
      uint8_t* px = &out[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3];
      px[0] = clip((l + 132201LL * u) >> 16);
      px[1] = clip((l - 25675LL * u - 53279LL * v) >> 16);
      px[2] = clip((l + 104597LL * v) >> 16);
    }
  return out;
}

}  // namespace viruzudo::test
