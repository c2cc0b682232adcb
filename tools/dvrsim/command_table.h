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
void RegisterRecordingCommands(DvrSim& sim);    // 9 search, 17 calendar, 7 download
void RegisterPlaybackCommands(DvrSim& sim);     // 29 playback by time, 30 control
void RegisterTalkAlarmCommands(DvrSim& sim);    // 27 and 28 talk, 4 alarm reports
void RegisterMaintenanceCommands(DvrSim& sim);  // 24, 14, 15, 18, 20, 8

}  // namespace dvrsim
