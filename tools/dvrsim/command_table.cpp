#include "command_table.h"

namespace dvrsim {

void RegisterCommands(DvrSim& sim) {
  RegisterDeviceCommands(sim);
  RegisterLiveCommands(sim);
  RegisterRecordingCommands(sim);
  RegisterPlaybackCommands(sim);
  RegisterTalkAlarmCommands(sim);
  RegisterMaintenanceCommands(sim);
}

}  // namespace dvrsim
