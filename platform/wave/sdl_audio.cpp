#include "wave/sdl_audio.h"

#include <SDL.h>

#include <mutex>

namespace platform::wave {

bool StartSdlAudio() {
  static std::mutex lock;
  static bool started = false;
  std::lock_guard<std::mutex> guard(lock);
  if (!started) started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return started;
}

}  // namespace platform::wave
