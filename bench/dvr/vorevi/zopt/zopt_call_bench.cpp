// Configuration calls per second over loopback against the simulated
// device, measured beside a raw connect, send and receive of the very same
// request and reply bytes to the same device in the same run. The ratio
// printed at the end is the client's cost over the bare socket work.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "XJ_VorEvi.h"
#include "dvr_sim.h"

namespace {

struct Bench {
  dvrsim::DvrSim sim;
  QZ_DVR_NET_HANDLE device = nullptr;
  dvrsim::Bytes request;  // the bytes one call sends
  std::size_t reply_size = 0;

  Bench() {
    if (!sim.Start()) std::abort();
    device = QZ_ZOPT_Open_Device("127.0.0.1", sim.rpc_port(), "admin", "admin", 0);
    if (device == nullptr || Call() != 0) std::abort();
    request = sim.mctp().Requests().back().raw;
    reply_size = sim.mctp().Replies().back().size();
  }
  int Call() {
    QZ_ZOPT_DEVICE_INFO_S info;
    return QZ_ZOPT_DEV_GetDeviceInfo(device, &info);
  }
};

Bench& Shared() {
  static Bench b;
  return b;
}

void BM_ConfigurationCall(benchmark::State& state) {
  auto& b = Shared();
  for (auto _ : state) {
    if (b.Call() != 0) state.SkipWithError("call failed");
    if (state.iterations() % 4096 == 0) b.sim.mctp().ClearLogs();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawConnectSendReceive(benchmark::State& state) {
  auto& b = Shared();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(b.sim.rpc_port());
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  std::vector<char> reply(b.reply_size);
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
      state.SkipWithError("connect failed");
    ::send(fd, b.request.data(), b.request.size(), MSG_NOSIGNAL);
    std::size_t got = 0;
    while (got < reply.size()) {
      const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (state.iterations() % 4096 == 0) b.sim.mctp().ClearLogs();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ConfigurationCall)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawConnectSendReceive)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's rate for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.run_name.function_name] = it->second;
      cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::map<std::string, double> cpu;  // client CPU time per exchange
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double calls = reporter.rates["BM_ConfigurationCall"];
  const double raw = reporter.rates["BM_RawConnectSendReceive"];
  if (calls > 0 && raw > 0) {
    std::printf("configuration calls/s %.0f, raw exchanges/s %.0f, ratio %.2f\n", calls, raw, calls / raw);
    std::printf("client CPU per exchange: call %.0f ns, raw %.0f ns, ratio %.2f\n",
                reporter.cpu["BM_ConfigurationCall"], reporter.cpu["BM_RawConnectSendReceive"],
                reporter.cpu["BM_ConfigurationCall"] / reporter.cpu["BM_RawConnectSendReceive"]);
  }
  QZ_ZOPT_Close_Device(Shared().device);
  Shared().sim.Stop();
  return 0;
}
