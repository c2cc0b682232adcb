// SDL's audio part, started once per process and left running; false when
// it cannot be started.
#pragma once

namespace platform::wave {

bool StartSdlAudio();

}  // namespace platform::wave
