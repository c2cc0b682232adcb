// Live streams of 16 channels delivered to callbacks over loopback, against
// raw loopback TCP reading of the same bytes from the same simulated DVR in
// the same run. The simulator runs in a process of its own (so the client's
// processor time is this process's alone); raw and library runs alternate.
// Both read until every channel has received the same amount; the figures
// are throughput (Mbit/s) and the client's CPU time per Mbit, and the
// verdicts are the ratios library / raw of their medians.
//
//   vorevi_live_bench [runs]    (default 7 of each)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "XJ_VorEvi.h"
#include "bench_verdict.h"
#include "dvr_sim.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace {

constexpr int kChannels = 16;
constexpr std::size_t kBytesPerChannel = 8u << 20;

// The simulator's ports, from its own process.
int g_port = 0, g_rpc_port = 0;

// Forks the simulator's process: it serves until its standard input (our
// pipe) closes. Made before this process starts any thread.
pid_t StartSimulatorProcess(const std::string& clip, const std::string& sound, int* to_child) {
  int ports[2], hold[2];
  if (pipe(ports) != 0 || pipe(hold) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ports[0]);
    close(hold[1]);
    dvrsim::DvrSimConfig c;
    c.channels = kChannels;
    c.pace = false;
    c.log_streams = false;
    c.live_source = dvrsim::MkstreamSourceFactory(dvrsim::LoadLiveMedia(clip, sound));
    dvrsim::DvrSim sim(c);
    if (!sim.Start()) _exit(2);
    const int both[2] = {sim.port(), sim.rpc_port()};
    if (write(ports[1], both, sizeof both) != sizeof both) _exit(2);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    sim.Stop();
    _exit(0);
  }
  close(ports[1]);
  close(hold[0]);
  int both[2] = {};
  if (pid < 0 || read(ports[0], both, sizeof both) != sizeof both) return -1;
  close(ports[0]);
  g_port = both[0], g_rpc_port = both[1];
  *to_child = hold[1];
  return pid;
}

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;
  double mbit = 0;
  double mbit_per_s() const { return mbit / seconds; }
  double cpu_us_per_mbit() const { return cpu_seconds * 1e6 / mbit; }
};

// The live-stream request a device expects, written out by hand.
std::vector<std::uint8_t> LiveRequest(int channel) {
  std::vector<std::uint8_t> r(500, 0);
  auto be = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  be(0, 1);
  be(4, 3);
  be(16, 104);
  be(20, 1);
  be(24, 16);
  be(28, 1u << channel);
  be(32, 1);
  std::memcpy(&r[40], "admin", 5);
  std::memcpy(&r[72], "admin", 5);
  return r;
}

// Every channel reads until all of them have `kBytesPerChannel`; the bytes
// counted are all bytes read in that time.
struct RunState {
  std::vector<std::atomic<std::size_t>> bytes = std::vector<std::atomic<std::size_t>>(kChannels);
  std::atomic<bool> done{false};
  std::size_t Total() const {
    std::size_t total = 0;
    for (const auto& b : bytes) total += b.load();
    return total;
  }
  void WaitForAll() const {
    for (const auto& b : bytes)
      while (b.load(std::memory_order_relaxed) < kBytesPerChannel)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
};

// One channel read with plain blocking sockets into a 102400-byte buffer.
void RawChannel(int channel, RunState* run) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(g_port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
  const auto request = LiveRequest(channel);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::uint8_t reply[16];
  for (std::size_t got = 0; got < sizeof reply;) {
    const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
    if (n <= 0) std::abort();
    got += static_cast<std::size_t>(n);
  }
  std::vector<std::uint8_t> buffer(102400);
  while (!run->done.load(std::memory_order_relaxed)) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) std::abort();
    run->bytes[channel].fetch_add(static_cast<std::size_t>(n), std::memory_order_relaxed);
  }
  ::close(fd);
}

Figures RawRun() {
  RunState run;
  const double cpu0 = bench::ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> readers;
  for (int ch = 0; ch < kChannels; ++ch) readers.emplace_back(RawChannel, ch, &run);
  run.WaitForAll();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
  const double cpu = bench::ProcessCpuSeconds() - cpu0;
  const std::size_t total = run.Total();
  run.done = true;
  for (auto& t : readers) t.join();
  return {wall.count(), cpu, static_cast<double>(total) * 8 / 1e6};
}

struct Counter {
  RunState* run;
  int channel;
  static void Callback(QZ_DVR_NET_HANDLE, int, int, const char*, int length, void* user) {
    if (length > 0) {
      auto* self = static_cast<Counter*>(user);
      self->run->bytes[self->channel].fetch_add(static_cast<std::size_t>(length),
                                                std::memory_order_relaxed);
    }
  }
};

Figures LibraryRun(QZ_DVR_NET_HANDLE h) {
  RunState run;
  std::vector<Counter> counters;
  for (int ch = 0; ch < kChannels; ++ch) counters.push_back({&run, ch});
  for (int ch = 0; ch < kChannels; ++ch) QZ_DVR_NET_SetRealDataCallBack(h, ch, &counters[ch], Counter::Callback);
  const double cpu0 = bench::ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int ch = 0; ch < kChannels; ++ch)
    if (QZ_DVR_NET_StartRealAV(h, 0, ch, 0, 0, 1, 0, "admin", "admin") != 0) return {};
  run.WaitForAll();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
  const double cpu = bench::ProcessCpuSeconds() - cpu0;
  const std::size_t total = run.Total();
  for (int ch = 0; ch < kChannels; ++ch) QZ_DVR_NET_StopRealAV(h, ch);
  return {wall.count(), cpu, static_cast<double>(total) * 8 / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
  const std::string clip = palomer::test::Fixture("h264_704x576"), sound = palomer::test::Fixture("g711u_8k");
  if (clip.empty() || sound.empty()) return 2;
  int to_child = -1;
  const pid_t sim = StartSimulatorProcess(clip, sound, &to_child);
  if (sim < 0) {
    bench::Failed("DVR live throughput / raw", "the simulator did not start");
    return 1;
  }
  int error = 0;
  QZ_DVR_NET_HANDLE h =
      QZ_DVR_NET_Open_Device_Ex("127.0.0.1", g_port, g_rpc_port, "admin", "admin", nullptr, nullptr, &error, nullptr, 0);
  std::vector<double> raw_rate, lib_rate, raw_cost, lib_cost;
  bool ok = h != nullptr;
  for (int r = 0; ok && r < runs; ++r) {
    const Figures raw = RawRun(), lib = LibraryRun(h);
    ok = raw.mbit > 0 && lib.mbit > 0;
    if (!ok) break;
    raw_rate.push_back(raw.mbit_per_s()), lib_rate.push_back(lib.mbit_per_s());
    raw_cost.push_back(raw.cpu_us_per_mbit()), lib_cost.push_back(lib.cpu_us_per_mbit());
  }
  if (h) QZ_DVR_NET_Close_Device(h);
  close(to_child);
  waitpid(sim, nullptr, 0);
  if (!ok) {
    bench::Failed("DVR live throughput / raw", "a run failed");
    return 1;
  }
  const double rr = bench::Median(raw_rate), lr = bench::Median(lib_rate);
  const double rc = bench::Median(raw_cost), lc = bench::Median(lib_cost);
  std::printf("%d channels, %zu MiB each, medians of %d: raw %.0f Mbit/s at %.1f CPU us/Mbit, library %.0f Mbit/s at "
              "%.1f CPU us/Mbit\n",
              kChannels, kBytesPerChannel >> 20, runs, rr, rc, lr, lc);
  bench::Verdict("DVR live throughput / raw", lr / rr, bench::Goal::kAtLeast, 0.8);
  bench::Verdict("DVR live CPU per Mbit / raw", lc / rc, bench::Goal::kAtMost, 1.10);
  return 0;
}
