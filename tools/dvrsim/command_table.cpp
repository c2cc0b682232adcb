#include "command_table.h"

namespace dvrsim {

void RegisterCommands(DvrSim& sim) {
  RegisterDeviceCommands(sim);
  RegisterLiveCommands(sim);
}

}  // namespace dvrsim
