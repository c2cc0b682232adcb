// Device identity: the type question (10) and the administrator check (25).
#include "command_table.h"
#include "credentials.h"
#include "dvr_sim.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

constexpr std::uint32_t kCommandType = 10;
constexpr std::uint32_t kCommandAdminCheck = 25;

void AnswerType(Session& session, const LoggedRequest&) {
  const DvrSimConfig c = session.sim().config();
  std::vector<std::uint8_t> reply(500, 0);
  WriteLe(reply, 0, 500);
  WriteLe(reply, 20, 1);
  reply[24] = 0x01;
  reply[26] = c.type;
  reply[27] = c.sub_type;
  session.Reply(kCommandType, std::move(reply));
}

void AnswerAdminCheck(Session& session, const LoggedRequest& request) {
  const DvrSimConfig c = session.sim().config();
  const std::uint8_t* body = request.bytes.data() + kBodyOffset;
  const bool match = CredentialsAccepted(c, TextField(body, 32), TextField(body + 32, 32));
  const auto result = static_cast<std::uint32_t>(match ? c.login_result : c.refused_login_result);
  std::vector<std::uint8_t> reply(16, 0);
  WriteLe(reply, 0, 16);
  WriteLe(reply, 4, result);
  WriteLe(reply, 8, static_cast<std::uint32_t>(c.mask));
  WriteLe(reply, 12, static_cast<std::uint32_t>(c.capability));
  session.Reply(kCommandAdminCheck, std::move(reply));
}

}  // namespace

void RegisterDeviceCommands(DvrSim& sim) {
  sim.RegisterCommand(kCommandType, AnswerType);
  sim.RegisterCommand(kCommandAdminCheck, AnswerAdminCheck);
}

}  // namespace dvrsim
