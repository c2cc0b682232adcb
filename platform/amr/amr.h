// The AMR-NB decoder: frames in the storage form (one table-of-contents
// byte, then the speech bits), each decoded to 160 samples of 8 kHz.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int kAmrSamplesPerFrame = 160;

// Opens a decoder into *state; 0 on success.
int AMR_Decode_Init(void** state);
// Speech bytes that follow a frame's first byte (mode 0: storage form).
int AMR_Get_Length(int mode, uint8_t first_byte);
// Decodes one frame of 1 + AMR_Get_Length bytes into 160 samples; 0 on success.
int AMR_Decode_Frame(void* state, const uint8_t* frame, int16_t* output, int mode);
void AMR_Decode_Exit(void** state);

}
