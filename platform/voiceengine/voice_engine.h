// The voice codec of talk: blocks of 8 kHz 16-bit speech (20 ms = 160
// samples when capturing) coded as IMA ADPCM blocks (ima_adpcm.h), the
// coding a device stream names with the audio coding digit 3, so the
// media library's own ADPCM path decodes what this engine encodes.
//
// A block of n samples is 4 + n / 2 bytes (160 samples: 84 bytes, which
// decode to 161 samples: the last one repeated). The caller owns the
// state; encoder and decoder each need one.
#pragma once

#include <cstdint>

extern "C" {

typedef struct {
  int32_t mode;        // as given to the reset
  int32_t step_index;  // carried from block to block by the encoder
  int32_t reset;       // 1 after a successful reset
  int32_t reserved;
} QZ_VOICE_STATE_S;

// Modes this engine takes: the encoder is reset in mode 2, the decoder in
// mode 4 (both IMA ADPCM). 0, or -1 for a NULL state or another mode.
#define QZ_VOICE_ENCODER_MODE 2
#define QZ_VOICE_DECODER_MODE 4

int QZ_VOICE_EncReset(QZ_VOICE_STATE_S* state, int mode);
// Encodes `count` samples (1..16384) into `output`, which must hold
// 4 + count / 2 bytes; *output_length gets the bytes written. 0, or -1 for
// bad arguments or a state not reset as an encoder.
int QZ_VOICE_EncodeFrame(QZ_VOICE_STATE_S* state, const int16_t* samples, uint8_t* output, int count,
                         int* output_length);

int QZ_VOICE_DecReset(QZ_VOICE_STATE_S* state, int mode);
// Decodes one block of `length` bytes into `output`, which has room for
// `capacity` samples; *samples gets the samples written (2 * (length - 4) + 1).
// 0, or -1 for bad arguments, a block shorter than its head, too little
// room, or a state not reset as a decoder.
int QZ_VOICE_DecodeFrame(QZ_VOICE_STATE_S* state, const uint8_t* input, int length, int16_t* output,
                         int capacity, int* samples);
}
