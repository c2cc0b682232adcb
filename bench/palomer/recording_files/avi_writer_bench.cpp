// Throughput of the DVR stream recorder against a plain sequential write of
// the same bytes with a 1 MiB buffer like the recorder's, each into a fresh
// file under the build folder, repetitions interleaved; prints the ratio of
// their medians. The recorder copies every byte twice (into its scan buffer,
// then into the file's buffer) where the plain write copies it once, which
// bounds the ratio well below 1 while the file stays in the page cache.
//
// The stream: 10 s of 25 frames per second with 1080p-like frame sizes
// (a 200 KB key frame every 25 frames, 30 KB between) and G.711 audio,
// fed in blocks of 8000 bytes as the network library delivers them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recording_files/avi_file.h"
#include "recording_files/avi_stream_writer.h"
#include "bench_verdict.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace {

constexpr size_t kBlock = 8000;

const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> bytes = [] {
    std::mt19937 rng(7);
    std::vector<mkstream::AccessUnit> units;
    for (int i = 0; i < 250; ++i) {
      mkstream::AccessUnit u;
      u.key = i % 25 == 0;
      u.bytes.resize(u.key ? 200000 : 30000);
      for (auto& b : u.bytes) b = static_cast<uint8_t>(rng() | 0x80);  // never a start code
      const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(u.key ? 0x65 : 0x41)};
      std::copy(std::begin(head), std::end(head), u.bytes.begin());
      units.push_back(std::move(u));
    }
    std::vector<int16_t> pcm(8000 * 10);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 4000);
    mkstream::HeaderOptions h;
    mkstream::SetModel(h, 0x01000608);
    h.channels = {mkstream::ChannelRecord{1, 25, 1}};
    mkstream::StreamOptions o;
    o.audio = mkstream::AudioCoding::kG711A;
    o.width = 1920, o.height = 1080;
    return mkstream::MakeRecordedFile(h, units, pcm, o).bytes;
  }();
  return bytes;
}

// Plain sequential writing of the same bytes in the same blocks, through a
// stdio stream with a buffer of the recorder's size, into a fresh file. The
// buffer is given: asked only for a size, the C library keeps its own of a
// few KiB.
double PlainWriteSeconds(const std::string& path) {
  const auto& s = Stream();
  ::unlink(path.c_str());  // untimed, as the recorder's file is removed untimed
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  std::vector<char> buffer(palomer::recording_files::AviFile::kAviBuffer);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  for (size_t at = 0; at < s.size(); at += kBlock) std::fwrite(s.data() + at, 1, std::min(kBlock, s.size() - at), f);
  if (std::fclose(f) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double WriterSeconds(const std::string& path) {
  const auto& s = Stream();
  ::unlink(path.c_str());
  ::unlink((path + ".indx").c_str());
  const auto t0 = std::chrono::steady_clock::now();
  palomer::recording_files::AviStreamWriter w(path, 0);
  w.SetStreamType(0x0501961C);
  for (size_t at = 0; at < s.size(); at += kBlock) w.Write(s.data() + at, std::min(kBlock, s.size() - at));
  if (!w.Close() || w.record().video_frames != 250) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Repetitions alternate (plain, recorder, ...); the figure is the plain
// side's median time over the recorder's: its throughput relative to plain
// writing.
int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  const std::string dir = palomer::test::ScratchDir("avi_writer_bench");
  std::vector<double> plain, writer;
  for (int r = 0; r < repetitions; ++r) {
    const double p = PlainWriteSeconds(dir + "/plain.bin"), w = WriterSeconds(dir + "/recording.avi");
    if (p <= 0 || w <= 0) {
      bench::Failed("AVI writer throughput / plain write", "a write failed");
      bench::RemoveScratch(dir);
      return 1;
    }
    plain.push_back(p), writer.push_back(w);
  }
  bench::RemoveScratch(dir);
  const double mp = bench::Median(plain), mw = bench::Median(writer);
  std::printf("%zu stream bytes: plain %.1f ms, recorder %.1f ms (medians of %d)\n", Stream().size(), 1e3 * mp,
              1e3 * mw, repetitions);
  bench::Verdict("AVI writer throughput / plain write", mp / mw, bench::Goal::kAtLeast, 0.5);
  return 0;
}
