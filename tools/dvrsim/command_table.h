// The commands the simulator answers, by number. Each group of commands
// lives in its own file and registers its handlers here.
#pragma once

namespace dvrsim {

class DvrSim;

// Registers every command group.
void RegisterCommands(DvrSim& sim);

// The groups.
void RegisterDeviceCommands(DvrSim& sim);  // 10 type, 25 administrator check
void RegisterLiveCommands(DvrSim& sim);    // 3 live stream, 26 stream sound, 33 key frame

}  // namespace dvrsim
