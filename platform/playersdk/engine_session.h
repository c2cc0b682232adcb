// What an engine holds for its open file: the source and decoders, and how
// positions count. The controls and the play thread share it.
#pragma once

#include <memory>

#include "playersdk/audio_output.h"
#include "playersdk/open_media.h"
#include "playersdk/player_engine.h"

namespace playersdk {

struct PlayerEngine::Session {
  OpenedMedia media;
  std::unique_ptr<AudioOutput> audio;
  bool raw_record = false;  // opened while media word 0 was 4
  bool by_bytes = false;    // positions count bytes
  bool quit = false;        // under the engine lock
};

}  // namespace playersdk
