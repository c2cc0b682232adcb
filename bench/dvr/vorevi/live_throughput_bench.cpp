// Live streams of 16 channels delivered to callbacks over loopback, against
// raw loopback TCP reading of the same bytes from the same simulated DVR in
// the same run. Both read until every channel has received the same amount;
// the figures are throughput (Mbit/s) and process CPU time per Mbit, and the
// summary prints the ratios library / raw.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "XJ_VorEvi.h"
#include "dvr_sim.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace {

constexpr int kChannels = 16;
constexpr std::size_t kBytesPerChannel = 8u << 20;

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

dvrsim::DvrSim& Sim() {
  static dvrsim::DvrSim* sim = [] {
    dvrsim::DvrSimConfig c;
    c.channels = kChannels;
    c.pace = false;
    c.log_streams = false;
    c.live_source = dvrsim::MkstreamSourceFactory(dvrsim::LoadLiveMedia(
        palomer::test::Fixture("h264_704x576"), palomer::test::Fixture("g711u_8k")));
    auto* s = new dvrsim::DvrSim(c);
    if (!s->Start()) std::abort();
    return s;
  }();
  return *sim;
}

// Totals over every iteration of one benchmark.
struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;
  double mbit = 0;
  double mbit_per_s() const { return mbit / seconds; }
  double cpu_us_per_mbit() const { return cpu_seconds * 1e6 / mbit; }
};
Figures g_raw, g_library;

void Report(benchmark::State& state, double seconds, double cpu, std::size_t bytes, Figures* out) {
  out->seconds += seconds;
  out->cpu_seconds += cpu;
  out->mbit += static_cast<double>(bytes) * 8 / 1e6;
  state.SetIterationTime(seconds);
  state.counters["Mbit/s"] = out->mbit_per_s();
  state.counters["cpu_us_per_Mbit"] = out->cpu_us_per_mbit();
}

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
  sa.sin_port = htons(Sim().port());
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
    benchmark::DoNotOptimize(buffer.data());
    run->bytes[channel].fetch_add(static_cast<std::size_t>(n), std::memory_order_relaxed);
  }
  ::close(fd);
}

void BM_RawLoopback(benchmark::State& state) {
  for (auto _ : state) {
    RunState run;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> readers;
    for (int ch = 0; ch < kChannels; ++ch) readers.emplace_back(RawChannel, ch, &run);
    run.WaitForAll();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
    const double cpu = CpuSeconds() - cpu0;
    const std::size_t total = run.Total();
    run.done = true;
    for (auto& t : readers) t.join();
    Report(state, wall.count(), cpu, total, &g_raw);
  }
}

struct Counter {
  RunState* run;
  int channel;
  static void Callback(QZ_DVR_NET_HANDLE, int, int, const char* data, int length, void* user) {
    if (length > 0) {
      benchmark::DoNotOptimize(data);
      auto* self = static_cast<Counter*>(user);
      self->run->bytes[self->channel].fetch_add(static_cast<std::size_t>(length),
                                                std::memory_order_relaxed);
    }
  }
};

void BM_LibraryLive(benchmark::State& state) {
  int error = 0;
  QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("127.0.0.1", Sim().port(), Sim().rpc_port(),
                                                  "admin", "admin", nullptr, nullptr, &error,
                                                  nullptr, 0);
  if (h == nullptr) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    RunState run;
    std::vector<Counter> counters;
    for (int ch = 0; ch < kChannels; ++ch) counters.push_back({&run, ch});
    for (int ch = 0; ch < kChannels; ++ch)
      QZ_DVR_NET_SetRealDataCallBack(h, ch, &counters[ch], Counter::Callback);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int ch = 0; ch < kChannels; ++ch)
      if (QZ_DVR_NET_StartRealAV(h, 0, ch, 0, 0, 1, 0, "admin", "admin") != 0) std::abort();
    run.WaitForAll();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
    const double cpu = CpuSeconds() - cpu0;
    const std::size_t total = run.Total();
    for (int ch = 0; ch < kChannels; ++ch) QZ_DVR_NET_StopRealAV(h, ch);
    Report(state, wall.count(), cpu, total, &g_library);
  }
  QZ_DVR_NET_Close_Device(h);
}

BENCHMARK(BM_RawLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LibraryLive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Sim();  // fixtures and simulator ready before any timing
  benchmark::RunSpecifiedBenchmarks();
  if (g_raw.mbit > 0 && g_library.mbit > 0)
    std::printf("ratio library/raw: throughput %.2f, CPU per Mbit %.2f\n",
                g_library.mbit_per_s() / g_raw.mbit_per_s(),
                g_library.cpu_us_per_mbit() / g_raw.cpu_us_per_mbit());
  benchmark::Shutdown();
  return 0;
}
