#include "wave/sdl_audio.h"

#include <SDL.h>

namespace platform::wave {
namespace {

struct ThreadDataCleanup {
  ~ThreadDataCleanup() { SDL_TLSCleanup(); }
};

}  // namespace

std::mutex& SdlDeviceLock() {
  static std::mutex lock;
  return lock;
}

bool StartSdlAudio() {
  static bool started = false;
  if (!started) {
    // A library leaves the host program's signals alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  return started;
}

void NoteSdlThread() { static thread_local ThreadDataCleanup cleanup; }

}  // namespace platform::wave
