// SDL's audio part, shared by sound output and capture: started once per
// process and left running; devices are opened and closed one at a time,
// under the device lock; SDL's per-thread data of a thread it did not make is
// freed when that thread ends.
#pragma once

#include <mutex>

namespace platform::wave {

std::mutex& SdlDeviceLock();
// Under the device lock; false when SDL's audio cannot be started.
bool StartSdlAudio();
// Called by a thread before it calls SDL's audio.
void NoteSdlThread();

}  // namespace platform::wave
