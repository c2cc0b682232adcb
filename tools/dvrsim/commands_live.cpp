// Live streams: the live-stream request (3) with the stream that follows it,
// stream sound (26) and the key-frame request (33).
#include <algorithm>
#include <bit>
#include <random>
#include <thread>

#include "command_table.h"
#include "credentials.h"
#include "dvr_sim.h"
#include "sim_wire.h"
#include "stream_sender.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandLive = 3;
constexpr std::uint32_t kCommandSound = 26;
constexpr std::uint32_t kCommandKeyFrame = 33;
constexpr std::uint32_t kErrorRefused = 5;
constexpr std::uint32_t kErrorDenied = 1;

// Sends random bytes until the sender stops.
bool SendNoise(StreamSender& sender, std::uint32_t seed) {
  constexpr std::size_t kBlock = 4096;
  std::mt19937 random(seed);
  std::vector<std::uint8_t> block(kBlock);
  for (;;) {
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    if (!sender.Send(block.data(), block.size())) return false;
  }
}

// Streams the channel (logged as `live`) until the client goes, the
// simulator stops or the script ends the stream.
void StreamChannel(Session& session, std::size_t live, int channel, std::uint32_t stream_choice) {
  const DvrSimConfig config = session.sim().config();
  const StreamScript script = session.sim().TakeStreamScript().value_or(StreamScript{});
  StreamSender sender(session, script, [&](const std::uint8_t* data, std::size_t n) {
    session.sim().LiveSent(live, data, n);
  });
  bool going = true;

  if (script.noise) {
    going = SendNoise(sender, script.seed);
  } else if (script.bytes) {
    going = sender.Send(script.bytes->data(), script.bytes->size());
    if (going && !sender.reached_end() && script.end == StreamEnd::kKeepGoing)
      WaitForClientClose(session);  // scripted bytes sent: nothing more to say
  } else if (config.live_source) {
    std::unique_ptr<LiveSource> source = config.live_source(channel, stream_choice);
    const auto header = source->Header();
    going = sender.Send(header.data(), header.size());
    const auto start = std::chrono::steady_clock::now();
    LiveUnit unit;
    while (going && source->Next(&unit)) {
      if (config.pace) {
        const auto due = start + unit.due;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        if (left.count() > 0 && session.peer().WaitForClose(left)) {
          going = false;
          break;
        }
      }
      going = sender.Send(unit.bytes.data(), unit.bytes.size());
      if (going) session.sim().LivePlayed(live, unit.due);
    }
  } else {
    WaitForClientClose(session);  // no source: a channel without picture
  }

  if (sender.reached_end()) {
    if (script.end == StreamEnd::kSilent) WaitForClientClose(session);
    // kClose and kKeepGoing past the end: the connection closes.
  }
  session.sim().EndLive(live);
  session.End();
}

void AnswerLive(Session& session, const LoggedRequest& request) {
  const DvrSimConfig c = session.sim().config();
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const std::uint32_t mask = ReadBe(body + 8);
  const std::uint32_t stream_choice = ReadBe(body + 16);
  const int channel = std::has_single_bit(mask) ? std::countr_zero(mask) : -1;
  std::uint32_t error = 0;
  if (channel < 0 || channel >= c.channels)
    error = kErrorRefused;
  else if (!CredentialsAccepted(c, TextField(body + 20, 32), TextField(body + 52, 32)))
    error = kErrorDenied;
  const auto reply =
      error != 0 ? ReplyHead(error)
                 : ReplyHead(0, {static_cast<std::uint32_t>(session.id()),
                                 static_cast<std::uint32_t>(channel)});
  if (error != 0) {
    session.Reply(kCommandLive, reply);
    return;
  }
  // The stream is logged before the reply goes out: the client may name it
  // (stream sound) as soon as it has the reply.
  const std::size_t live = session.sim().BeginLive(session.id(), channel);
  const auto sent = session.Reply(kCommandLive, reply);
  if (!session.open() || sent.size() < 8 || ReadLe(sent.data() + 4) != 0) {
    session.sim().EndLive(live);  // a scripted refusal or break: the client closes
    return;
  }
  StreamChannel(session, live, channel, stream_choice);
}

void AnswerSound(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const bool known = session.sim().LiveWordsKnown(ReadLe(body), ReadLe(body + 4));
  session.Reply(kCommandSound, ReplyHead(known ? 0 : kErrorDenied));
}

void AnswerKeyFrame(Session& session, const LoggedRequest&) {
  session.Reply(kCommandKeyFrame, ReplyHead(0));
}

}  // namespace

void RegisterLiveCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandLive, AnswerLive);
  sim.RegisterCommand(kCommandSound, AnswerSound);
  sim.RegisterCommand(kCommandKeyFrame, AnswerKeyFrame);
}

}  // namespace dvrsim
