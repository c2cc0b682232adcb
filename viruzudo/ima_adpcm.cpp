#include "viruzudo/ima_adpcm.h"

#include "voiceengine/ima_adpcm.h"

namespace viruzudo {

std::size_t DecodeAdpcmBlock(const uint8_t* block, int length, int16_t* out) {
  if (!block || !out || length < kAdpcmHeadBytes) return 0;
  // The same coding as the voice codec's blocks: one decoder for both.
  return platform::voiceengine::DecodeAdpcmBlock(block, static_cast<std::size_t>(length), out, AdpcmSamples(length));
}

}  // namespace viruzudo
