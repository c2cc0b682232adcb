// Maintenance: PTZ (24), the configuration block (14 read, 15 write),
// shutdown (18), disk format (20) and firmware upgrade (8).
#include <algorithm>

#include "command_table.h"
#include "dvr_sim.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandPtz = 24;
constexpr std::uint32_t kCommandReadConfig = 14;
constexpr std::uint32_t kCommandWriteConfig = 15;
constexpr std::uint32_t kCommandShutdown = 18;
constexpr std::uint32_t kCommandFormat = 20;
constexpr std::uint32_t kCommandUpgrade = 8;
constexpr std::uint32_t kFormatStart = 283;
constexpr std::uint32_t kErrorTooBig = 3;
constexpr std::uint32_t kMaxBlock = 16 * 1024 * 1024;
constexpr std::size_t kFirstPiece = 1024;
constexpr std::uint32_t kMaxUpgrade = 64 * 1024 * 1024;

bool Accepted(Session& session, const std::vector<std::uint8_t>& sent) {
  return session.open() && sent.size() >= 8 && ReadLe(sent.data() + 4) == 0;
}

void AnswerPtz(Session&, const LoggedRequest&) {}  // kept in the request log; no reply

void AnswerReadConfig(Session& session, const LoggedRequest&) {
  const std::vector<std::uint8_t> block = session.sim().maintenance().ConfigBlock();
  std::vector<std::uint8_t> reply = ReplyHead(0, {0, 0, 0, 0, 0, static_cast<std::uint32_t>(block.size())});
  reply.insert(reply.end(), block.begin(), block.end());
  WriteLe(reply, 0, 32);  // the head counts the 32 bytes before the block
  session.Reply(kCommandReadConfig, std::move(reply));
}

void AnswerWriteConfig(Session& session, const LoggedRequest& request) {
  const std::uint32_t length = ReadLe(request.bytes.data() + kBodyOffset + 20);
  if (length > kMaxBlock) {
    session.Reply(kCommandWriteConfig, ReplyHead(kErrorTooBig));
    return;
  }
  if (!Accepted(session, session.Reply(kCommandWriteConfig, ReplyHead(0)))) return;
  std::vector<std::uint8_t> block(length);
  if (!session.ReadExactly(block.data(), block.size())) {
    session.End();
    return;
  }
  session.sim().maintenance().SetConfigBlock(std::move(block));
  session.Reply(kCommandWriteConfig, ReplyHead(0));
}

void AnswerShutdown(Session& session, const LoggedRequest&) {
  session.Reply(kCommandShutdown, ReplyHead(0));
}

void AnswerFormat(Session& session, const LoggedRequest& request) {
  const bool start = ReadBe(request.bytes.data() + kBodyOffset) == kFormatStart;
  std::vector<std::uint8_t> answer;
  WriteLe(answer, 0, start ? 0 : session.sim().maintenance().NextFormatState());
  session.Reply(kCommandFormat, std::move(answer));
}

void AnswerUpgrade(Session& session, const LoggedRequest& request) {
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const std::uint32_t size = ReadBe(body + 128);
  if (size > kMaxUpgrade) {
    session.Reply(kCommandUpgrade, ReplyHead(kErrorTooBig));
    return;
  }
  MaintenanceState& state = session.sim().maintenance();
  const std::size_t upgrade = state.BeginUpgrade(TextField(body, 128), size);
  if (!Accepted(session, session.Reply(kCommandUpgrade, ReplyHead(0)))) return;
  std::vector<std::uint8_t> first(kFirstPiece);
  if (!session.ReadExactly(first.data(), first.size())) {
    session.End();
    return;
  }
  state.UpgradeFirstPiece(upgrade, first);
  if (!Accepted(session, session.Reply(kCommandUpgrade, ReplyHead(0)))) return;
  std::uint8_t buffer[16384];
  std::uint32_t got = 0;
  while (got < size) {
    const long n = session.ReadSome(buffer, std::min<std::size_t>(sizeof buffer, size - got),
                                    std::chrono::milliseconds(100));
    if (n == 0) break;
    if (n < 0) continue;
    state.UpgradeData(upgrade, buffer, static_cast<std::size_t>(n));
    got += static_cast<std::uint32_t>(n);
  }
  if (got == size) state.UpgradeComplete(upgrade);
  session.End();
}

}  // namespace

void RegisterMaintenanceCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandPtz, AnswerPtz);
  sim.RegisterCommand(kCommandReadConfig, AnswerReadConfig);
  sim.RegisterCommand(kCommandWriteConfig, AnswerWriteConfig);
  sim.RegisterCommand(kCommandShutdown, AnswerShutdown);
  sim.RegisterCommand(kCommandFormat, AnswerFormat);
  sim.RegisterCommand(kCommandUpgrade, AnswerUpgrade);
}

}  // namespace dvrsim
