// The start-up finishing of a recording a crash left open: a 10-minute D1
// recording (25 pictures a second, a 60 KB key picture every second and
// 7 KB between, 8 kHz G.711 sound in 40 ms chunks: 30,000 chunks, about
// 140 MB) finished with its ".indx" whole, with the file cut short by one
// chunk (the index one entry ahead of the data, as a crash leaves it: the
// entry is written before its chunk) and with the index missing: the full
// scan, every chunk read, measured in the same run, which the other two are
// set against. A plain read of the whole file in 1 MiB blocks is printed
// beside them.
//
// Before each timed run the files are on the disk and out of the page
// cache (written back, then dropped), as at the start after a power cut;
// "warm" runs leave them in the cache, as at a start after a kill. The
// repetitions interleave the four measures.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/open_recording.h"
#include "bench_verdict.h"
#include "open_form.h"
#include "support/fixtures.h"

namespace {

using palomer::recording_files::FinishResult;
using Bytes = std::vector<uint8_t>;

constexpr int kSeconds = 600;
constexpr int kRate = 25;
constexpr size_t kKeyBytes = 60000, kInterBytes = 7000, kSoundBytes = 320;

// The recording closed by the writer, then turned into its open form.
palomer::recording_files::test::OpenForm Recording(const std::string& dir) {
  const std::string path = dir + "/closed.avi";
  std::mt19937 rng(11);
  Bytes key(kKeyBytes), inter(kInterBytes), sound(4 + kSoundBytes);
  // Never a start code inside: bytes with the top bit set.
  for (auto* b : {&key, &inter, &sound})
    for (auto& byte : *b) byte = static_cast<uint8_t>(rng() | 0x80);
  const uint8_t key_head[] = {0, 0, 0, 1, 0x65}, inter_head[] = {0, 0, 0, 1, 0x41};
  std::copy(std::begin(key_head), std::end(key_head), key.begin());
  std::copy(std::begin(inter_head), std::end(inter_head), inter.begin());
  sound[0] = 0, sound[1] = 1, sound[2] = kSoundBytes / 2, sound[3] = 0;
  {
    palomer::recording_files::AviFrameWriter w(path, 0);
    const int32_t video[5] = {0, 576, 704, 0, kRate};
    const int32_t audio[9] = {palomer::recording_files::kAudioG711MuLaw, 8000, 8, 64000, 1, 1, 0, 0, 0};
    if (!w.SetFormat(video, audio)) return {};
    for (int n = 0; n < kSeconds * kRate; ++n) {
      const Bytes& picture = n % kRate == 0 ? key : inter;
      if (!w.WriteFrame(1, picture.data(), static_cast<int>(picture.size())) ||
          !w.WriteFrame(2, sound.data(), static_cast<int>(sound.size())))
        return {};
    }
    if (!w.Close()) return {};
  }
  const Bytes closed = palomer::test::ReadFileBytes(path);
  ::unlink(path.c_str());
  return palomer::recording_files::test::OpenFormOf(closed);
}

// Writes `bytes` to `path`, to the disk, and (cold) out of the page cache.
bool Place(const std::string& path, const Bytes& bytes, bool cold) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    done += ok ? static_cast<size_t>(n) : 0;
  }
  ok = ok && ::fdatasync(fd) == 0;
  if (ok && cold) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return ::close(fd) == 0 && ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads the whole file in 1 MiB blocks.
double FullReadSeconds(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<uint8_t> block(1 << 20);
  ssize_t n;
  while ((n = ::read(fd, block.data(), block.size())) > 0) {
  }
  ::close(fd);
  return n == 0 ? Seconds(t0) : -1;
}

struct Case {
  const char* name;
  bool index;
  bool cut_one;
};

// Finishes the open form as the case has it; -1 when it does not finish
// with every whole chunk.
double FinishSeconds(const std::string& dir, const palomer::recording_files::test::OpenForm& open,
                     const Case& c, bool cold) {
  const std::string path = dir + "/ch00000000000001-240101-000000.avi";
  const size_t entries = open.index.size() / 16;
  Bytes avi = open.avi;
  if (c.cut_one) avi.resize(avi.size() - 8 - kSoundBytes);  // the last chunk, a sound chunk
  ::unlink((path + ".indx").c_str());
  if (!Place(path, avi, cold) || (c.index && !Place(path + ".indx", open.index, cold))) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  const FinishResult r = palomer::recording_files::FinishOpenRecording(path);
  const double s = Seconds(t0);
  const size_t want = c.cut_one ? entries - 1 : entries;
  const size_t indexed = c.index ? want : 0;
  if (r.status != FinishResult::Status::kFinished || r.chunks != want || r.indexed != indexed) {
    std::fprintf(stderr, "%s: finished %u chunks, %u from the index (%s)\n", c.name, r.chunks, r.indexed,
                 r.reason.c_str());
    return -1;
  }
  ::unlink(path.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
  const std::string dir = palomer::test::ScratchDir("open_recording_bench");
  const auto open = Recording(dir);
  if (open.avi.empty()) {
    bench::Failed("start-up finishing / full scan", "the recording could not be made");
    bench::RemoveScratch(dir);
    return 1;
  }
  const Case cases[] = {{"index whole", true, false},
                        {"cut short by one chunk", true, true},
                        {"index missing", false, false}};
  bool failed = false;
  for (const bool cold : {true, false}) {
    const char* cache = cold ? "cold" : "warm";
    std::vector<double> full;
    std::vector<std::vector<double>> finish(std::size(cases));
    for (int r = 0; r < repetitions && !failed; ++r) {
      const std::string whole = dir + "/whole.avi";
      const double f = Place(whole, open.avi, cold) ? FullReadSeconds(whole) : -1;
      ::unlink(whole.c_str());
      failed = f <= 0;
      full.push_back(f);
      for (size_t i = 0; i < std::size(cases) && !failed; ++i) {
        const double s = FinishSeconds(dir, open, cases[i], cold);
        failed = s <= 0;
        finish[i].push_back(s);
      }
    }
    if (failed) {
      bench::Failed(std::string("start-up finishing (") + cache + ")", "a run failed");
      break;
    }
    // The full scan: the finishing with no index, which reads every chunk.
    const double scan = bench::Median(finish[2]);
    std::printf("%s cache, %zu bytes, %zu chunks: plain read of the file %.1f ms, full scan %.1f ms (medians of %d)\n",
                cache, open.avi.size(), open.index.size() / 16, 1e3 * bench::Median(full), 1e3 * scan, repetitions);
    for (size_t i = 0; i < 2; ++i) {
      const double m = bench::Median(finish[i]);
      std::printf("  finishing, %s: %.1f ms\n", cases[i].name, 1e3 * m);
      bench::Verdict(std::string("finishing (") + cache + "), " + cases[i].name + " / full scan", m / scan,
                     bench::Goal::kAtMost, 0.75);
    }
  }
  bench::RemoveScratch(dir);
  return failed ? 1 : 0;
}
