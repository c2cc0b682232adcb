// ipcsim: the camera simulator as a program, for trying the camera library
// and the main program by hand. Listens on 127.0.0.1 only.
//   ipcsim [--port N] [--nvr] [--channels N] [--user NAME] [--password PW]
//          [--video IN.264 [--audio IN.ulaw]]
//          [--p2p-uid UID --p2p-service HOST:PORT [--p2p-outward]] [--log FILE]
//          [--alarm-every SECONDS]
// Live video (HTTP and peer-to-peer) streams the pictures of --video (and
// the G.711 mu-law sound of --audio) without end; without --video, a clip
// ffmpeg makes at start (a test picture and a tone). The camera also holds
// three recordings of today on each of its channels (channel k at 10:0k-1,
// 11:0k-1 common, 12:0k-1 alarm), each made of the same pictures and named
// /hdd00/p01/chKK/RYYMMDD_HHMM00.264.
// Alarms: a line "alarm motion N" or "alarm sensor N" on standard input
// sends that alarm message on every running live stream (N is the channel
// the message names, 1 to the channel count); --alarm-every S sends a
// motion alarm of channel 1 every S seconds.
// With --p2p-uid it also registers with the peer-to-peer rendezvous service
// (tools/p2p_service) and serves peer-to-peer logins; --p2p-outward: only
// through the service's relay. With --log every command goes to FILE as a
// line of code, result and payload in hex, passwords masked.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "alarm_console.h"
#include "clip_maker.h"
#include "ipc_sim.h"
#include "p2p_endpoint.h"
#include "recorded_stream.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool AddRecordings(ipcsim::IpcSim& sim, int channels, const std::string& video_path, const std::string& audio_path) {
  const auto video = mkstream::ReadAccessUnits(video_path);
  if (video.empty()) {
    std::fprintf(stderr, "ipcsim: no H.264 pictures in %s\n", video_path.c_str());
    return false;
  }
  std::vector<int16_t> audio;
  if (!audio_path.empty()) {
    std::ifstream in(audio_path, std::ios::binary);
    const std::vector<uint8_t> coded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    audio = mkstream::DecodeG711(coded, false);
  }
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::gmtime_r(&now, &today);
  const int frames = static_cast<int>(video.size());
  for (int channel = 1; channel <= channels; ++channel) {
    for (int hour = 10; hour <= 12; ++hour) {
      ipcsim::RecordedFile f;
      f.channel_mask = 1u << (channel - 1);
      f.record_type = hour == 12 ? 2 : 1;
      f.year = today.tm_year + 1900;
      f.month = today.tm_mon + 1;
      f.day = today.tm_mday;
      f.start_hour = f.end_hour = hour;
      f.start_minute = f.end_minute = channel - 1;
      f.end_second = frames / 25 % 60;
      f.end_minute += frames / 25 / 60;
      // The recording's date at characters 17 to 22 of its name, as the
      // DVRs name theirs.
      char name[64];
      std::snprintf(name, sizeof name, "/hdd00/p01/ch%02d/R%02d%02d%02d_%02d%02d00.264", channel, f.year % 100,
                    f.month, f.day, hour, f.start_minute);
      f.name = name;
      ipcsim::RecordStream(f, video, audio);
      sim.AddRecording(std::move(f));
    }
  }
  return true;
}

// The live side streams the clip without end, 25 pictures a second.
void ServeLive(ipcsim::IpcSim& sim, ipcsim::P2pEndpoint& p2p, const std::string& video_path,
               const std::string& audio_path) {
  ipcsim::LiveBehaviour live;
  ipcsim::P2pBehaviour peer;
  for (auto& unit : mkstream::ReadAccessUnits(video_path)) {
    live.video_frames.push_back(unit.bytes);
    peer.video_frames.push_back(unit.bytes);
  }
  if (!audio_path.empty()) {
    std::ifstream in(audio_path, std::ios::binary);
    live.audio.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  live.fps = 25;
  live.close_at_limit = false;
  sim.live().SetBehaviour(std::move(live));
  p2p.SetBehaviour(std::move(peer));
}

}  // namespace

int main(int argc, char** argv) {
  ipcsim::Options options;
  int port = 0;
  std::string video_path, audio_path, p2p_uid, p2p_service, log_path;
  bool p2p_outward = false;
  int alarm_every = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--nvr") {
      options.nvr = true;
    } else if (arg == "--channels" && has_value) {
      options.channels = std::atoi(argv[++i]);
    } else if (arg == "--user" && has_value) {
      options.admin_user = argv[++i];
    } else if (arg == "--password" && has_value) {
      options.admin_password = argv[++i];
    } else if (arg == "--video" && has_value) {
      video_path = argv[++i];
    } else if (arg == "--audio" && has_value) {
      audio_path = argv[++i];
    } else if (arg == "--p2p-uid" && has_value) {
      p2p_uid = argv[++i];
    } else if (arg == "--p2p-service" && has_value) {
      p2p_service = argv[++i];
    } else if (arg == "--log" && has_value) {
      log_path = argv[++i];
    } else if (arg == "--alarm-every" && has_value) {
      char* end = nullptr;
      const char* text = argv[++i];
      const long v = std::strtol(text, &end, 10);
      alarm_every = end != text && *end == '\0' && v >= 0 && v <= 86400 ? static_cast<int>(v) : -1;
    } else if (arg == "--p2p-outward") {
      p2p_outward = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--port N] [--nvr] [--channels N] [--user NAME] [--password PW]"
                   " [--video IN.264 [--audio IN.ulaw]] [--p2p-uid UID --p2p-service HOST:PORT [--p2p-outward]]"
                   " [--log FILE] [--alarm-every SECONDS]\n"
                   "without --video a clip is made with ffmpeg; lines \"alarm motion N\" or \"alarm sensor N\""
                   " on standard input raise alarms\n",
                   argv[0]);
      return 2;
    }
  }
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "ipcsim: bad port %d\n", port);
    return 2;
  }
  if (alarm_every < 0 || alarm_every > 86400) {
    std::fprintf(stderr, "ipcsim: --alarm-every is 0 to 86400 seconds\n");
    return 2;
  }
  mkstream::MadeClip clip;
  struct ClipRemover {
    mkstream::MadeClip& clip;
    ~ClipRemover() { mkstream::RemoveClip(clip); }
  } remover{clip};
  if (video_path.empty()) {
    if (!mkstream::MakeClip(&clip)) return 1;
    video_path = clip.video;
    if (audio_path.empty()) audio_path = clip.audio;
  }
  ipcsim::IpcSim sim(options);
  if (!AddRecordings(sim, std::max(1, std::min(options.channels, 16)), video_path, audio_path)) return 1;
  if (!log_path.empty() && !sim.SetLogFile(log_path)) {
    std::fprintf(stderr, "ipcsim: cannot write %s\n", log_path.c_str());
    return 1;
  }
  if (!sim.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "ipcsim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  ipcsim::P2pEndpoint p2p(sim, options.channels);
  ServeLive(sim, p2p, video_path, audio_path);
  if (!p2p_uid.empty() && !p2p.Start(p2p_uid, p2p_service, !p2p_outward)) {
    std::fprintf(stderr, "ipcsim: cannot serve peer-to-peer as %s via %s\n", p2p_uid.c_str(), p2p_service.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("ipcsim: %s with %d channel(s) listening on 127.0.0.1:%u\n", options.nvr ? "NVR" : "camera",
              options.channels, sim.port());
  std::fflush(stdout);
  // Alarm messages of the live stream: payload type 105 carries the motion
  // text "<channel>-MOTION|on", 106 an alarm input.
  mkstream::AlarmConsole alarms(
      [&](mkstream::AlarmKind kind, int channel) {
        const bool motion = kind == mkstream::AlarmKind::kMotion;
        const std::string text = std::to_string(channel) + (motion ? "-MOTION|on" : "-INPUT|on");
        sim.live().PushMessage(motion ? 105 : 106, std::vector<uint8_t>(text.begin(), text.end()));
      },
      std::chrono::seconds(alarm_every), std::max(1, std::min(options.channels, 16)));
  while (!g_stop) alarms.Poll(std::chrono::milliseconds(200));
  p2p.Stop();
  sim.Stop();
  return 0;
}
