// The voice codec's encoder and decoder states, owned here (the codec is
// the voice engine, platform/voiceengine).
#pragma once

#include <cstddef>
#include <cstdint>

#include "voiceengine/voice_engine.h"

namespace viruzudo {

class VoiceEncoder {
 public:
  // Before each capture start; false on failure.
  bool Reset();
  // Encodes `count` samples into `out` (room for the encoded block of
  // `count` samples); the bytes written, 0 on failure.
  int Encode(const int16_t* samples, int count, uint8_t* out);

 private:
  QZ_VOICE_STATE_S state_{};
};

class VoiceDecoder {
 public:
  VoiceDecoder();
  // The samples written into `out` (room for `capacity`), 0 on failure.
  int Decode(const uint8_t* block, int length, int16_t* out, int capacity);

 private:
  QZ_VOICE_STATE_S state_{};
};

}  // namespace viruzudo
