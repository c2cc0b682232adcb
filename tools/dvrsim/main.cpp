// dvrsim: a simulated DVR to run by hand. Serves until stopped (Ctrl-C).
//
//   dvrsim --port P --rpc-port R --channels 4 --user U --password W
//          [--address 127.0.0.1] [--type 150 --sub-type 2] [--login-result 9]
//          [--video clip.264 [--audio clip.ulaw]] [--model 0x01000207:0x02079602]
//          [--directory-port D --entry ID=a.b.c.d:MEDIA:COMMAND ...] [--no-pace]
//          [--recording CH:YYMMDD:HHMMSS:SECONDS[:TYPE] ...] [--lan-search FROM]
//          [--alarm-inputs N] [--model-number 38418] [--capability C] [--mask M]
//          [--rpc-log FILE] [--alarm-every SECONDS] [--record-encoding FPS:CODE]
//          [--live-view-bytes B,B,...] [--download-rate BYTES_A_SECOND]
//          [--download-gaps EVERY_BYTES:MILLISECONDS] [--rpc-trickle BYTES:MILLISECONDS]
//
// --channels 1, 4, 8 or 16 also picks a model of that many channels (type
// 150 with sub-type 16, 2, 3 or 20, model numbers 0x9610, 0x9602, 0x9603
// and 0x9614; models_by_count.h), unless --type, --sub-type or --model say
// otherwise; other counts keep the 4-channel model and model number 0x9612
// (the configuration side still reports the count). The record streams
// start at CIF and the full frame rate when the model's encoder takes that
// on every channel, else at the highest rate it takes (encoding_seeds.h).
// Without --video the channels stream a clip that ffmpeg makes at start (a
// test picture and a tone).
// --recording keeps a recording of channel CH (0-based) made from the clip;
// --lan-search answers LAN search probes on UDP port 5555 from the address
// FROM of this machine. --model-number is the decimal model number of the
// device information; --capability and --mask are the words of the login
// answer; --rpc-log appends one line per configuration request to FILE: the
// method, then each segment in hex. --record-encoding sets every channel's
// record stream to FPS frames a second at resolution CODE (1 CIF, 2 HD1,
// 3 D1) in place of the model's first settings, such as a device whose
// settings ask more of its encoder than it has (16 channels at 25:3).
// --live-view-bytes puts up to 16 bytes (0..255 each) into every user's
// live-view rights of channels 1, 2, ..., as a device that serves other
// values than 0 and 1 there (2,7,9,200 on the channels it lacks, say).
// --download-rate sends every download at that mean rate; --download-gaps
// stops sending for MILLISECONDS after every EVERY_BYTES bytes of it (a slow
// or stalling device or link; one longer than the client's receive wait
// makes it end the download). --rpc-trickle sends every configuration
// reply BYTES at a time with MILLISECONDS between the pieces (a slow link or
// device; 8:500 takes 5 s for an 80-byte reply).
//
// Alarms: a line "alarm motion N" or "alarm sensor N" on standard input
// raises that alarm on channel N (1-based); --alarm-every S raises a motion
// alarm on channel 1 every S seconds.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "alarm_console.h"
#include "clip_maker.h"
#include "dvr_sim.h"
#include "lan_responder.h"
#include "mkstream_source.h"
#include "models_by_count.h"
#include "user_table.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "dvrsim: %s\nusage: dvrsim --port P --rpc-port R --channels N --user U "
               "--password W [--address A] [--type T --sub-type S] [--login-result L] "
               "[--video F.264 [--audio F.ulaw]] [--model MODEL:STREAM] "
               "[--directory-port D --entry ID=IP:MEDIA:COMMAND] [--no-pace] "
               "[--scrambled-only [--scramble-key K] [--scramble-offset N]] "
               "[--recording CH:YYMMDD:HHMMSS:SECONDS[:TYPE]] [--lan-search FROM] "
               "[--alarm-inputs N] [--model-number N] [--capability C] [--mask M] [--rpc-log FILE] "
               "[--alarm-every SECONDS] [--record-encoding FPS:CODE] [--live-view-bytes B,B,...] "
               "[--download-rate BYTES_A_SECOND] [--download-gaps EVERY_BYTES:MILLISECONDS] "
               "[--rpc-trickle BYTES:MILLISECONDS]\n"
               "--channels 1, 4, 8 or 16 picks a model of that many channels; without --video a clip is made "
               "with ffmpeg; lines \"alarm motion N\" or \"alarm sensor N\" on standard input raise alarms; "
               "--download-rate and --download-gaps send every download at that mean rate and/or with a pause "
               "after every EVERY_BYTES bytes; --rpc-trickle sends every configuration reply BYTES at a time with a "
               "pause of MILLISECONDS between the pieces\n",
               why);
  std::exit(2);
}

unsigned long Number(const char* text, unsigned long max) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || v > max) Usage("bad number");
  return v;
}

// "ID=a.b.c.d:MEDIA:COMMAND"
void AddEntry(dvrsim::DvrSim& sim, const std::string& spec) {
  const auto eq = spec.find('=');
  unsigned a, b, c, d, media, command;
  if (eq == std::string::npos ||
      std::sscanf(spec.c_str() + eq + 1, "%u.%u.%u.%u:%u:%u", &a, &b, &c, &d, &media,
                  &command) != 6 ||
      a > 255 || b > 255 || c > 255 || d > 255 || media > 65535 || command > 65535)
    Usage("bad --entry");
  dvrsim::DirectoryEntry e;
  e.ip = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
          static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
  e.media_port = static_cast<std::uint16_t>(media);
  e.command_port = static_cast<std::uint16_t>(command);
  sim.AddDirectoryEntry(spec.substr(0, eq), e);
}

// "CH:YYMMDD:HHMMSS:SECONDS[:TYPE]"
void AddRecording(dvrsim::DvrSim& sim, const dvrsim::LiveMedia& media, const std::string& spec) {
  unsigned ch, date, time, seconds, type = 0;
  const int n = std::sscanf(spec.c_str(), "%u:%6u:%6u:%u:%u", &ch, &date, &time, &seconds, &type);
  if (n < 4 || ch > 15 || seconds == 0 || seconds > 3600 || time / 10000 > 23)
    Usage("bad --recording");
  sim.recordings().Add(dvrsim::MakeRecording(
      media, static_cast<int>(ch), static_cast<std::uint8_t>(date / 10000),
      static_cast<std::uint8_t>(date / 100 % 100), static_cast<std::uint8_t>(date % 100),
      {static_cast<std::uint8_t>(time / 10000), static_cast<std::uint8_t>(time / 100 % 100),
       static_cast<std::uint8_t>(time % 100)},
      static_cast<int>(seconds), type));
}

// "FPS:CODE": the frame rate and resolution code of every channel's record
// stream.
struct RecordEncoding {
  std::int32_t fps = 0, code = 0;
};
RecordEncoding ParseRecordEncoding(const std::string& spec) {
  unsigned fps = 0, code = 0;
  char end = 0;
  if (std::sscanf(spec.c_str(), "%u:%u%c", &fps, &code, &end) != 2 || fps > 30 || code < 1 || code > 3)
    Usage("bad --record-encoding");
  return {static_cast<std::int32_t>(fps), static_cast<std::int32_t>(code)};
}

// "B,B,...": up to 16 byte values.
dvrsim::Bytes ParseLiveViewBytes(const std::string& spec) {
  dvrsim::Bytes out;
  std::size_t at = 0;
  while (at <= spec.size()) {
    const std::size_t comma = std::min(spec.find(',', at), spec.size());
    const std::string item = spec.substr(at, comma - at);
    if (item.empty() || out.size() == 16) Usage("bad --live-view-bytes");
    out.push_back(static_cast<std::uint8_t>(Number(item.c_str(), 255)));
    at = comma + 1;
  }
  return out;
}

void SetLiveViewBytes(dvrsim::DvrSim& sim, const dvrsim::Bytes& channels) {
  auto preview = sim.mctp().Stored("QZ_ZOPT_SYS_GetUserPrewPri");
  if (!preview) return;
  dvrsim::SetPreviewChannelBytes(preview->bytes, channels);
  sim.mctp().Store("QZ_ZOPT_SYS_GetUserPrewPri", "", *preview);
}

void SetRecordEncoding(dvrsim::DvrSim& sim, RecordEncoding encoding) {
  constexpr std::size_t kRecordSize = 72, kFpsAt = 12, kResolutionAt = 24;
  auto stream = sim.mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "0");
  if (!stream) return;
  for (std::size_t at = 0; at + kRecordSize <= stream->bytes.size(); at += kRecordSize) {
    std::memcpy(stream->bytes.data() + at + kFpsAt, &encoding.fps, 4);
    std::memcpy(stream->bytes.data() + at + kResolutionAt, &encoding.code, 4);
  }
  sim.mctp().Store("QZ_ZOPT_MEDIA_GetVideoAttr", "0", *stream);
}

}  // namespace

// "EVERY_BYTES:MILLISECONDS"
// "BYTES:MILLISECONDS": a count of bytes above 0 and a pause of at most an
// hour; anything else stops the program with `what`.
void ParseBytesAndPause(const char* spec, const char* what, unsigned long* bytes, unsigned long* ms) {
  char end = 0;
  if (std::sscanf(spec, "%lu:%lu%c", bytes, ms, &end) != 2 || *bytes == 0 || *ms > 3600000) Usage(what);
}

void ParseDownloadGaps(const char* spec, dvrsim::StreamScript* script) {
  unsigned long every = 0, ms = 0;
  ParseBytesAndPause(spec, "bad --download-gaps", &every, &ms);
  script->gap_every = every;
  script->gap = std::chrono::milliseconds(ms);
}

void ParseRpcTrickle(const char* spec, dvrsim::DvrSimConfig* config) {
  unsigned long bytes = 0, ms = 0;
  ParseBytesAndPause(spec, "bad --rpc-trickle", &bytes, &ms);
  config->rpc_trickle_bytes = bytes;
  config->rpc_trickle_ms = static_cast<int>(ms);
}

int main(int argc, char** argv) {
  // A stop asked for at any moment ends the program cleanly: a caller may
  // stop it as soon as the ports line is out, before the main thread has
  // gone any further. The stop is seen once the device serves.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  dvrsim::DvrSimConfig config;
  config.log_streams = false;  // a long run keeps no stream copies
  std::string video, audio;
  std::uint32_t model = 0x01000207, stream_type = 0x02079602;
  std::vector<std::string> entries, recordings;
  std::string lan_search_from;
  std::shared_ptr<dvrsim::LiveMedia> media;
  bool model_given = false, model_number_given = false;
  long alarm_every = 0;
  std::optional<RecordEncoding> record_encoding;
  std::optional<dvrsim::Bytes> live_view_bytes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(("missing value of " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--port") config.port = static_cast<std::uint16_t>(Number(value(), 65535));
    else if (arg == "--rpc-port") config.rpc_port = static_cast<std::uint16_t>(Number(value(), 65535));
    else if (arg == "--channels") {
      config.channels = static_cast<int>(Number(value(), 32));
      if (config.channels < 1) Usage("--channels is 1..32");
    } else if (arg == "--alarm-inputs") config.alarm_inputs = static_cast<int>(Number(value(), 32));
    else if (arg == "--model-number") {
      model_number_given = true;
      config.model_number = std::to_string(Number(value(), 0xFFFFFFFF));
    } else if (arg == "--capability") config.capability = static_cast<std::int32_t>(Number(value(), 0xFFFFFFFF));
    else if (arg == "--mask") config.mask = static_cast<std::int32_t>(Number(value(), 0xFFFFFFFF));
    else if (arg == "--rpc-log") config.rpc_log = value();
    else if (arg == "--user") config.user = value();
    else if (arg == "--password") config.password = value();
    else if (arg == "--address") config.address = value();
    else if (arg == "--scrambled-only") config.password_scrambled_only = true;
    else if (arg == "--scramble-key") config.scramble_key = value();
    else if (arg == "--scramble-offset") config.scramble_offset = static_cast<std::uint8_t>(Number(value(), 255));
    else if (arg == "--alarm-every") alarm_every = static_cast<long>(Number(value(), 86400));
    else if (arg == "--type") model_given = true, config.type = static_cast<std::uint8_t>(Number(value(), 255));
    else if (arg == "--sub-type") model_given = true, config.sub_type = static_cast<std::uint8_t>(Number(value(), 255));
    else if (arg == "--login-result") config.login_result = static_cast<std::int32_t>(Number(value(), 0x7FFFFFFF));
    else if (arg == "--video") video = value();
    else if (arg == "--audio") audio = value();
    else if (arg == "--model") {
      model_given = true;
      const std::string m = value();
      const auto colon = m.find(':');
      if (colon == std::string::npos) Usage("bad --model");
      model = static_cast<std::uint32_t>(Number(m.substr(0, colon).c_str(), 0xFFFFFFFF));
      stream_type = static_cast<std::uint32_t>(Number(m.substr(colon + 1).c_str(), 0xFFFFFFFF));
    } else if (arg == "--directory-port") {
      config.directory = true;
      config.directory_port = static_cast<std::uint16_t>(Number(value(), 65535));
    } else if (arg == "--entry") entries.push_back(value());
    else if (arg == "--no-pace") config.pace = false;
    else if (arg == "--recording") recordings.push_back(value());
    else if (arg == "--lan-search") lan_search_from = value();
    else if (arg == "--record-encoding") record_encoding = ParseRecordEncoding(value());
    else if (arg == "--live-view-bytes") live_view_bytes = ParseLiveViewBytes(value());
    else if (arg == "--download-rate") config.download.bytes_per_second = Number(value(), 1ul << 32);
    else if (arg == "--download-gaps") ParseDownloadGaps(value(), &config.download);
    else if (arg == "--rpc-trickle") ParseRpcTrickle(value(), &config);
    else Usage(("unknown option " + arg).c_str());
  }
  if (const dvrsim::ModelOfCount* m = dvrsim::ModelOfChannels(config.channels); m && !model_given) {
    config.type = m->type;
    config.sub_type = m->sub_type;
    model = m->model_code;
    stream_type = m->stream_type;
    if (!model_number_given) config.model_number = m->model_number;
  }
  mkstream::MadeClip clip;
  struct ClipRemover {
    mkstream::MadeClip& clip;
    ~ClipRemover() { mkstream::RemoveClip(clip); }
  } remover{clip};
  if (video.empty()) {
    if (!mkstream::MakeClip(&clip)) return 1;
    video = clip.video;
    if (audio.empty()) audio = clip.audio;
  }
  {
    media = dvrsim::LoadLiveMedia(video, audio);
    if (!media) Usage("no pictures in --video");
    media->model_code = model;
    media->stream_type_code = stream_type;
    config.live_source = dvrsim::MkstreamSourceFactory(media);
  }

  dvrsim::DvrSim sim(config);
  for (const auto& e : entries) AddEntry(sim, e);
  for (const auto& r : recordings) AddRecording(sim, *media, r);
  std::unique_ptr<dvrsim::LanResponder> lan;
  if (!lan_search_from.empty()) {
    dvrsim::LanResponderConfig lan_config;
    lan_config.reply_from = lan_search_from;
    lan = std::make_unique<dvrsim::LanResponder>(lan_config);
    if (!lan->Start()) {
      std::fprintf(stderr, "dvrsim: cannot answer LAN search on UDP port %u\n", lan_config.port);
      return 1;
    }
  }
  if (!sim.Start()) {
    std::fprintf(stderr, "dvrsim: cannot listen on the given ports\n");
    return 1;
  }
  if (record_encoding) SetRecordEncoding(sim, *record_encoding);
  if (live_view_bytes) SetLiveViewBytes(sim, *live_view_bytes);
  std::printf("dvrsim: device port %u, text-RPC port %u", sim.port(), sim.rpc_port());
  if (config.directory) std::printf(", directory port %u", sim.directory_port());
  std::printf("\n");
  std::fflush(stdout);

  const bool short_form = dvrsim::UsesShortAlarmForm(config.type, config.sub_type);
  mkstream::AlarmConsole alarms(
      [&](mkstream::AlarmKind kind, int channel) {
        const auto bit = static_cast<std::uint16_t>(1u << (channel - 1));
        const bool motion = kind == mkstream::AlarmKind::kMotion;
        sim.alarms().Push(dvrsim::AlarmMessage(dvrsim::MakeAlarmRecord(motion ? bit : 0, motion ? 0 : bit), short_form));
      },
      std::chrono::seconds(alarm_every), config.channels);
  while (!g_stop) alarms.Poll(std::chrono::milliseconds(200));
  sim.Stop();
  return 0;
}
