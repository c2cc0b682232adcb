// The audio decoding and playback service: each decoder takes audio blocks
// with time stamps, decodes them (see audio_block_decoder.h for the kinds),
// plays them in time-stamp order on its own sound output (8 kHz mono), and
// reports where playback is in the same clock as the blocks' time stamps, so
// a video player can keep its pictures in step.
//
// Positions: the first is the time stamp of the sample playing now, the
// second that of the newest block waiting; both 0 until known.
#pragma once

#include <cstdint>

extern "C" {

void* QZ_AUDIO_OpenAudioDecoder(int kind, int mode);
void QZ_AUDIO_CloseAudioDecoder(void* decoder);
int QZ_AUDIO_InputAudioBuffer(void* decoder, const uint8_t* data, int length, int kind, uint32_t time_stamp_low,
                              uint32_t time_stamp_high);
int QZ_AUDIO_AudioDecSetVolume(void* decoder, int volume);
int QZ_AUDIO_SetMuteAudio(void* decoder, int mute);
// Drops every block not yet played.
int QZ_AUDIO_AudioDecClear(void* decoder);
// Non-zero: blocks given meanwhile are dropped and nothing plays.
int QZ_AUDIO_StopFileAudio(void* decoder, int flag);
int QZ_AUDIO_SetPts(void* decoder, uint32_t current_low, uint32_t current_high, uint32_t next_low,
                    uint32_t next_high);
int QZ_AUDIO_GetPts(void* decoder, uint64_t* first, uint64_t* second);
// Decoded blocks waiting to be played; -1 for no decoder.
int QZ_AUDIO_AudioDecGetFrames(void* decoder);

}
