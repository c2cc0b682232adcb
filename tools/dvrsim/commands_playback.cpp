// Playback by time (29) and its control requests (30); the identifier of
// the session is the big-endian word in the place of the sequence word.
#include "command_table.h"
#include "dvr_sim.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandPlayback = 29;
constexpr std::uint32_t kCommandControl = 30;
constexpr std::uint32_t kErrorNoRecording = 2;
constexpr std::uint32_t kErrorUnknownSession = 1;

std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

void AnswerPlayback(Session& session, const LoggedRequest& request) {
  const std::uint32_t id = ReadBe(request.bytes.data() + 8);
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  auto word = [&](int i) { return ReadBe(body + 4 * i); };
  const int channel = static_cast<int>(word(6));
  const ClockOfDay from{Byte(word(11)), Byte(word(12)), Byte(word(13))};
  const ClockOfDay to{Byte(word(14)), Byte(word(15)), Byte(word(16))};
  auto recordings = session.sim().recordings().Span(
      channel, Byte(word(8) >= 2000 ? word(8) - 2000 : word(8)), Byte(word(9)), Byte(word(10)),
      from, to);
  if (recordings.empty()) {
    session.Reply(kCommandPlayback, ReplyHead(kErrorNoRecording, {id}));
    return;
  }
  PlaybackHub& hub = session.sim().playbacks();
  hub.Open(id, channel);
  const auto sent = session.Reply(kCommandPlayback, ReplyHead(0, {id}));
  if (!session.open() || sent.size() < 8 || ReadLe(sent.data() + 4) != 0) {
    hub.Close(id);
    return;
  }
  hub.Serve(session, id, std::move(recordings), from, to);
}

void AnswerControl(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const bool known = session.sim().playbacks().Control(ReadBe(request.bytes.data() + 8),
                                                       ReadBe(body), ReadBe(body + 12));
  session.Reply(kCommandControl, ReplyHead(known ? 0 : kErrorUnknownSession));
}

}  // namespace

void RegisterPlaybackCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandPlayback, AnswerPlayback);
  sim.RegisterCommand(kCommandControl, AnswerControl);
}

}  // namespace dvrsim
