#include "voiceengine/voice_engine.h"

#include "voiceengine/ima_adpcm.h"

using platform::voiceengine::AdpcmBlockSamples;
using platform::voiceengine::AdpcmState;

namespace {

constexpr int kLongestFrame = 16384;  // samples

int Reset(QZ_VOICE_STATE_S* state, int mode, int wanted) {
  if (!state || mode != wanted) return -1;
  *state = QZ_VOICE_STATE_S{mode, 0, 1, 0};
  return 0;
}

bool IsReset(const QZ_VOICE_STATE_S* state, int mode) {
  return state && state->reset == 1 && state->mode == mode;
}

}  // namespace

int QZ_VOICE_EncReset(QZ_VOICE_STATE_S* state, int mode) { return Reset(state, mode, QZ_VOICE_ENCODER_MODE); }

int QZ_VOICE_EncodeFrame(QZ_VOICE_STATE_S* state, const int16_t* samples, uint8_t* output, int count,
                         int* output_length) {
  if (!IsReset(state, QZ_VOICE_ENCODER_MODE) || !samples || !output || !output_length || count < 1 ||
      count > kLongestFrame)
    return -1;
  AdpcmState coder;
  coder.step_index = state->step_index;
  const std::size_t bytes =
      platform::voiceengine::EncodeAdpcmBlock(&coder, samples, static_cast<std::size_t>(count), output);
  state->step_index = coder.step_index;
  *output_length = static_cast<int>(bytes);
  return 0;
}

int QZ_VOICE_DecReset(QZ_VOICE_STATE_S* state, int mode) { return Reset(state, mode, QZ_VOICE_DECODER_MODE); }

int QZ_VOICE_DecodeFrame(QZ_VOICE_STATE_S* state, const uint8_t* input, int length, int16_t* output,
                         int capacity, int* samples) {
  if (!IsReset(state, QZ_VOICE_DECODER_MODE) || !input || !output || !samples || length < 0 || capacity < 0)
    return -1;
  if (AdpcmBlockSamples(static_cast<std::size_t>(length)) > static_cast<std::size_t>(capacity)) return -1;
  const std::size_t n = platform::voiceengine::DecodeAdpcmBlock(input, static_cast<std::size_t>(length),
                                                                output, static_cast<std::size_t>(capacity));
  if (n == 0) return -1;
  *samples = static_cast<int>(n);
  return 0;
}
