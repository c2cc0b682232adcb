// Soak run of the camera library's live streams: 16 sessions at once for a
// long time (10 minutes by default), 8 through the exports against the
// camera simulator's HTTP live side (TCP and UDP) and 8 against GStreamer's
// RTSP server (RTSP over TCP and UDP, and the tunnel). Every 10 seconds it
// checks that each session still delivers pictures and prints the
// process's memory and thread count; at the end both must be flat
// (threads equal, memory within a margin of the first minute's).
// Run inside a private network namespace (RTSP needs port 554), best in
// the sanitizer build with a small quarantine:
//   ASAN_OPTIONS=quarantine_size_mb=16 tests/support/netns-run.sh build/test/bin/jw_live_soak [seconds]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ipc_sim.h"
#include "jw_net.h"
#include "jw_net/live_client/stream_session.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "support/netns.h"
#include "support/rtsp_peer.h"

namespace {

struct Counter : jwnet::live::LiveEvents {
  void OnData(int type, const uint8_t*, std::size_t, uint32_t, const jwnet::live::LiveMediaInfo&) override {
    if (type == 1) frames.fetch_add(1);
  }
  void OnMessage(int, const uint8_t*, std::size_t, uint32_t) override {}
  void OnLost() override { lost.fetch_add(1); }
  void OnNotify(int, bool, const jwnet::live::LiveMediaInfo*) override {}
  std::atomic<long> frames{0};
  std::atomic<int> lost{0};
};

int OnExportData(JW_NET_SESSION, int type, const char*, int, uint32_t, uint32_t, const JW_NET_MEDIA_INFO_S*,
                 void* user) {
  auto* c = static_cast<Counter*>(user);
  if (type == JW_NET_FRAME_VIDEO) c->frames.fetch_add(1);
  if (type == JW_NET_FRAME_LOST) c->lost.fetch_add(1);
  return 0;
}

long StatusValue(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  std::string why;
  if (!palomer::test::InPrivateNetns(&why)) {
    std::fprintf(stderr, "run me through tests/support/netns-run.sh (RTSP needs port 554): %s\n", why.c_str());
    return 1;
  }
  palomer::test::RtspPeer peer;
  palomer::test::RtspPeer::Options options;
  options.port = 554;
  options.camera_mounts = true;
  if (!peer.Start(options)) return 1;

  ipcsim::IpcSim sim;
  if (!sim.Start()) return 1;
  ipcsim::LiveBehaviour b;
  for (auto& u : mkstream::ReadAccessUnits(palomer::test::Fixture("h264_704x576"))) b.video_frames.push_back(u.bytes);
  b.audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711a_8k"));
  b.audio_payload_type = 8;
  b.audio_line = "m=audio 8 G711/8000/1";
  b.fps = 25;
  sim.live().SetBehaviour(b);

  JW_NET_Init();
  std::vector<std::unique_ptr<Counter>> counters;
  std::vector<JW_NET_LOGIN> logins;
  std::vector<JW_NET_SESSION> sessions;
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  // 8 through the exports against the simulator: 4 over TCP, 4 over UDP.
  for (int i = 0; i < 8; ++i) {
    JW_NET_LOGIN login = nullptr;
    if (JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim.port(), JW_NET_MODE_DIRECT, JW_NET_PROTO_HTTP_LIVE,
                     i % 2, 0, 1000, nullptr, reply, nullptr) != 0) {
      return 2;
    }
    logins.push_back(login);
    counters.push_back(std::make_unique<Counter>());
    JW_NET_SESSION s = nullptr;
    if (JW_NET_StartStream(&s, login, i, 255, 0, nullptr, OnExportData, nullptr, counters.back().get()) != 0) return 3;
    sessions.push_back(s);
  }
  // 8 against GStreamer: RTSP over TCP and UDP (3 each), the tunnel (2).
  std::vector<std::unique_ptr<jwnet::live::StreamSession>> rtsp;
  for (int i = 0; i < 8; ++i) {
    jwnet::live::LiveLogin l;
    l.address = "127.0.0.1";
    l.user = "admin";
    l.password = "admin";
    l.stream_protocol = i < 6 ? jwnet::live::kProtocolRtsp : jwnet::live::kProtocolTunnel;
    l.port = i < 6 ? 554 : static_cast<uint16_t>(peer.port());
    l.transport = i < 6 ? i % 2 : 0;
    counters.push_back(std::make_unique<Counter>());
    // /11 (live pattern with sound) for RTSP, the tunnel's own address otherwise.
    rtsp.push_back(std::make_unique<jwnet::live::StreamSession>(l, 0, 0, counters.back().get()));
    if (rtsp.back()->Start(255, nullptr) != 0) return 4;
  }

  std::vector<long> last(counters.size(), 0);
  long first_minute_rss = -1;
  long first_minute_threads = -1;
  bool ok = true;
  for (int t = 10; t <= seconds; t += 10) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long rss = StatusValue("VmRSS");
    const long threads = StatusValue("Threads");
    std::printf("%4d s: rss %ld kB, threads %ld, frames", t, rss, threads);
    for (std::size_t i = 0; i < counters.size(); ++i) {
      const long f = counters[i]->frames.load();
      std::printf(" %ld", f - last[i]);
      if (f == last[i] || counters[i]->lost.load() != 0) {
        ok = false;
        std::printf("(!)");
      }
      last[i] = f;
    }
    std::printf("\n");
    std::fflush(stdout);
    if (t == 60 || (first_minute_rss < 0 && t >= seconds)) {
      first_minute_rss = rss;
      first_minute_threads = threads;
    }
    if (t == seconds) {
      const bool threads_flat = threads == first_minute_threads;
      const bool memory_flat = rss <= first_minute_rss + first_minute_rss / 10 + 4096;
      std::printf("threads %ld -> %ld (%s), rss %ld -> %ld kB (%s)\n", first_minute_threads, threads,
                  threads_flat ? "flat" : "NOT flat", first_minute_rss, rss, memory_flat ? "flat" : "NOT flat");
      ok = ok && threads_flat && memory_flat;
    }
  }
  for (auto s : sessions) JW_NET_StopStream(s);
  for (auto& s : rtsp) s->Close();
  for (auto l : logins) JW_NET_Logout(l);
  JW_NET_DeInit();
  sim.Stop();
  std::printf("%s\n", ok ? "soak: every session delivered throughout; memory and threads flat" : "soak: FAILED");
  return ok ? 0 : 5;
}
