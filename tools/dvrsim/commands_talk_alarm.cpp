// Talk (27: the device's audio to the client, 28: the client's audio to
// the device) and alarm reports (4).
#include <cmath>
#include <thread>

#include "command_table.h"
#include "dvr_sim.h"
#include "mkstream.h"
#include "sim_wire.h"
#include "stream_sender.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandTalkToClient = 27;
constexpr std::uint32_t kCommandTalkFromClient = 28;
constexpr std::uint32_t kCommandAlarm = 4;
constexpr std::size_t kToneBlock = 320;  // 40 ms at 8 kHz
constexpr auto kToneInterval = std::chrono::milliseconds(40);

bool TalkStarts(const LoggedRequest& request) {
  return ReadLe(request.bytes.data() + kBodyOffset + 4) == 1;
}

std::vector<std::uint8_t> ToneBlock() {
  std::vector<std::int16_t> pcm(kToneBlock);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 8000.0));
  return mkstream::EncodeG711(pcm, false);
}

void AnswerTalkToClient(Session& session, const LoggedRequest& request) {
  if (!TalkStarts(request)) {
    session.sim().maintenance().CountTalkStop(kCommandTalkToClient);
    return;
  }
  MaintenanceState& state = session.sim().maintenance();
  const StreamScript script = session.sim().TakeStreamScript().value_or(StreamScript{});
  StreamSender sender(session, script,
                      [&](const std::uint8_t*, std::size_t n) { state.AddToneSent(n); });
  bool going = true;
  if (script.bytes) {
    going = sender.Send(script.bytes->data(), script.bytes->size());
    if (going && script.end != StreamEnd::kClose) WaitForClientClose(session);
  } else {
    const std::vector<std::uint8_t> tone = ToneBlock();
    while (going && !session.peer().WaitForClose(kToneInterval))
      going = sender.Send(tone.data(), tone.size());
    if (sender.reached_end() && script.end == StreamEnd::kSilent) WaitForClientClose(session);
  }
  session.End();
}

void AnswerTalkFromClient(Session& session, const LoggedRequest& request) {
  if (!TalkStarts(request)) {
    session.sim().maintenance().CountTalkStop(kCommandTalkFromClient);
    return;
  }
  const auto sent = session.Reply(kCommandTalkFromClient, ReplyHead(0));
  if (!session.open() || sent.size() < 8 || ReadLe(sent.data() + 4) != 0) return;
  std::uint8_t buffer[4096];
  for (;;) {
    const long n = session.ReadSome(buffer, sizeof buffer, std::chrono::milliseconds(100));
    if (n == 0) break;
    if (n > 0) session.sim().maintenance().AddTalkReceived(buffer, static_cast<std::size_t>(n));
  }
  session.End();
}

void AnswerAlarm(Session& session, const LoggedRequest& request) {
  const DvrSimConfig c = session.sim().config();
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const bool start = UsesShortAlarmForm(c.type, c.sub_type) ? body[2] == 1 : ReadLe(body + 4) == 1;
  if (!start) {
    session.sim().alarms().CountStop();
    return;
  }
  session.sim().alarms().Serve(session);
}

}  // namespace

void RegisterTalkAlarmCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandTalkToClient, AnswerTalkToClient);
  sim.RegisterCommand(kCommandTalkFromClient, AnswerTalkFromClient);
  sim.RegisterCommand(kCommandAlarm, AnswerAlarm);
}

}  // namespace dvrsim
