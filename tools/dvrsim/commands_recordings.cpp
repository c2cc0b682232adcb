// Recordings: the day search (9), the month calendar (17) and the download
// of a file (7), whose reply carries the file's size as the download tag
// and is followed by the file; the connection closes after it.
#include "command_table.h"
#include "dvr_sim.h"
#include "sim_wire.h"
#include "stream_sender.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandSearch = 9;
constexpr std::uint32_t kCommandCalendar = 17;
constexpr std::uint32_t kCommandDownload = 7;
constexpr std::uint32_t kErrorNoFile = 2;

void AnswerSearch(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const auto records = session.sim().recordings().Search(
      ReadLe(body + 4), ReadLe(body), body[8], body[9], body[10], {body[11], body[12], body[13]},
      {body[14], body[15], body[16]});
  std::vector<std::uint8_t> reply = ReplyHead(0);
  reply.reserve(8 + records.size() * kFileRecordSize);
  for (const auto& r : records) reply.insert(reply.end(), r.begin(), r.end());
  WriteLe(reply, 0, static_cast<std::uint32_t>(reply.size()));
  session.Reply(kCommandSearch, std::move(reply));
}

void AnswerCalendar(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  session.Reply(kCommandCalendar, ReplyHead(0, {session.sim().recordings().Calendar(body[0], body[1])}));
}

void AnswerDownload(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const auto recording = session.sim().recordings().Find(TextField(body + 24, 128));
  if (!recording) {
    session.Reply(kCommandDownload, ReplyHead(kErrorNoFile));
    return;
  }
  // The script is taken only by a download that goes ahead: a refused one
  // leaves it to the next.
  const bool announce = session.sim().NextStreamScript().value_or(session.sim().config().download).announce_size;
  const auto size = static_cast<std::uint32_t>(announce ? recording->bytes.size() : 0);
  const auto sent = session.Reply(kCommandDownload, ReplyHead(0, {size}));
  if (!session.open() || sent.size() < 8 || ReadLe(sent.data() + 4) != 0) return;
  const StreamScript script = session.sim().TakeStreamScript().value_or(session.sim().config().download);
  StreamSender sender(session, script);
  const bool going = sender.Send(recording->bytes.data(), recording->bytes.size());
  if ((going || sender.reached_end()) && script.end == StreamEnd::kSilent)
    WaitForClientClose(session);
  session.End();  // the file is out: the connection closes
}

}  // namespace

void RegisterRecordingCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandSearch, AnswerSearch);
  sim.RegisterCommand(kCommandCalendar, AnswerCalendar);
  sim.RegisterCommand(kCommandDownload, AnswerDownload);
}

}  // namespace dvrsim
