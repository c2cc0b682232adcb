// Throughput of the DVR stream recorder against a plain sequential write of
// the same bytes with a 1 MiB buffer like the recorder's, each into a fresh
// file under the build folder, repetitions interleaved; prints the ratio of
// their medians. The recorder copies every byte twice (into its scan buffer,
// then into the file's buffer) where the plain write copies it once, which
// bounds the ratio well below 1.
//
// Both files end synced to the drive, as the recorder's Close makes its
// file durable before its temporary index goes. The syncs are timed on
// their own and printed beside: they measure the drive, not the writing, so
// the ratio is of each side's time without them. The recorder writes
// through a drive that makes the system calls it makes without one and
// times every sync it asks for, whichever thread asks; its time ends when
// Close has returned and the file is finished (its temporary index gone).
//
// The stream: 10 s of 25 frames per second with 1080p-like frame sizes
// (a 200 KB key frame every 25 frames, 30 KB between) and G.711 audio,
// fed in blocks of 8000 bytes as the network library delivers them.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recording_files/avi_file.h"
#include "recording_files/avi_stream_writer.h"
#include "recording_files/drive_io.h"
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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One side's run: its whole time and the part of it its syncs took.
struct Run {
  double seconds = -1;
  double sync_seconds = 0;
  int syncs = 0;
  double work_seconds() const { return seconds - sync_seconds; }
};

// Plain sequential writing of the same bytes in the same blocks, through a
// stdio stream with a buffer of the recorder's size, into a fresh file that
// is synced before it is closed. The buffer is given: asked only for a
// size, the C library keeps its own of a few KiB.
Run PlainWrite(const std::string& path) {
  const auto& s = Stream();
  ::unlink(path.c_str());  // untimed, as the recorder's file is removed untimed
  Run run;
  const auto t0 = Clock::now();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return run;
  std::vector<char> buffer(palomer::recording_files::AviFile::kAviBuffer);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  for (size_t at = 0; at < s.size(); at += kBlock)
    std::fwrite(s.data() + at, 1, std::min(kBlock, s.size() - at), f);
  bool ok = std::fflush(f) == 0;
  const auto sync0 = Clock::now();
  ok = ::fsync(fileno(f)) == 0 && ok;
  run.sync_seconds = SecondsSince(sync0);
  run.syncs = 1;
  if (std::fclose(f) != 0 || !ok) return run;
  run.seconds = SecondsSince(t0);
  return run;
}

// The system calls the recorder makes without a drive of its own, with
// every sync timed.
class SyncTimingDrive : public palomer::recording_files::DriveIo {
 public:
  ssize_t Write(int fd, const void* data, size_t length, off_t offset) override {
    return palomer::recording_files::DriveWrite(nullptr, fd, data, length, offset);
  }
  int Reserve(int fd, off_t length) override {
    return palomer::recording_files::DriveReserve(nullptr, fd, length);
  }
  int Truncate(int fd, off_t length) override {
    return palomer::recording_files::DriveTruncate(nullptr, fd, length);
  }
  int Sync(int fd) override {
    const auto t0 = Clock::now();
    const int result = DriveIo::Sync(fd);
    nanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    ++syncs_;
    return result;
  }
  double seconds() const { return static_cast<double>(nanoseconds_.load()) / 1e9; }
  int syncs() const { return syncs_.load(); }

 private:
  std::atomic<long long> nanoseconds_{0};
  std::atomic<int> syncs_{0};
};

Run RecorderWrite(const std::string& path) {
  const auto& s = Stream();
  ::unlink(path.c_str());
  ::unlink((path + ".indx").c_str());
  SyncTimingDrive drive;
  Run run;
  const auto t0 = Clock::now();
  {
    palomer::recording_files::AviStreamWriter w(path, 0, &drive);
    w.SetStreamType(0x0501961C);
    for (size_t at = 0; at < s.size(); at += kBlock) w.Write(s.data() + at, std::min(kBlock, s.size() - at));
    if (!w.Close() || w.record().video_frames != 250) return run;
  }
  const double seconds = SecondsSince(t0);
  // A file whose finish had not ended would leave its sync out of the time.
  if (::access((path + ".indx").c_str(), F_OK) == 0) return run;
  run.seconds = seconds;
  run.sync_seconds = drive.seconds();
  run.syncs = drive.syncs();
  return run;
}

std::vector<double> Each(const std::vector<Run>& runs, double (*of)(const Run&)) {
  std::vector<double> values;
  for (const Run& r : runs) values.push_back(of(r));
  return values;
}

}  // namespace

// Repetitions alternate (plain, recorder, ...); the figure is the plain
// side's median time without its sync over the recorder's: the recorder's
// throughput relative to plain writing, the drive's syncs left out.
int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  const std::string dir = palomer::test::ScratchDir("avi_writer_bench");
  std::vector<Run> plain, writer;
  for (int r = 0; r < repetitions; ++r) {
    const Run p = PlainWrite(dir + "/plain.bin"), w = RecorderWrite(dir + "/recording.avi");
    if (p.seconds <= 0 || w.seconds <= 0) {
      bench::Failed("AVI writer throughput / plain write", "a write or its finish failed");
      bench::RemoveScratch(dir);
      return 1;
    }
    plain.push_back(p), writer.push_back(w);
  }
  bench::RemoveScratch(dir);
  auto work = [](const Run& r) { return r.work_seconds(); };
  auto whole = [](const Run& r) { return r.seconds; };
  auto sync = [](const Run& r) { return r.sync_seconds; };
  const double pw = bench::Median(Each(plain, work)), ww = bench::Median(Each(writer, work));
  std::printf(
      "%zu stream bytes, medians of %d: plain %.1f ms + sync %.1f ms, recorder %.1f ms + sync %.1f ms "
      "(%d syncs a file); with the syncs %.3f\n",
      Stream().size(), repetitions, 1e3 * pw, 1e3 * bench::Median(Each(plain, sync)), 1e3 * ww,
      1e3 * bench::Median(Each(writer, sync)), writer.back().syncs,
      bench::Median(Each(plain, whole)) / bench::Median(Each(writer, whole)));
  bench::Verdict("AVI writer throughput / plain write", pw / ww, bench::Goal::kAtLeast, 0.5);
  return 0;
}
