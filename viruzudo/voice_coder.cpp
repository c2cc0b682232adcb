/*
 * Wraps the voice engine's C calls, each object keeping its own codec state between blocks.
 */
#include "viruzudo/voice_coder.h"

namespace viruzudo {

bool VoiceEncoder::Reset() { return QZ_VOICE_EncReset(&state_, QZ_VOICE_ENCODER_MODE) == 0; }

int VoiceEncoder::Encode(const int16_t* samples, int count, uint8_t* out) {
  int n = 0;
  // A nonzero status yields 0, whatever count the codec left in n.
  return QZ_VOICE_EncodeFrame(&state_, samples, out, count, &n) == 0 ? n : 0;
}

VoiceDecoder::VoiceDecoder() { QZ_VOICE_DecReset(&state_, QZ_VOICE_DECODER_MODE); }

int VoiceDecoder::Decode(const uint8_t* block, int length, int16_t* out, int capacity) {
  int n = 0;
  return QZ_VOICE_DecodeFrame(&state_, block, length, out, capacity, &n) == 0 ? n : 0;
}

}  // namespace viruzudo
