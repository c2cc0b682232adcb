// The H.264 decoder the media library's video decoder wrapper calls: one
// decoder per channel, fed one access unit at a time, answering a picture
// record with the three planes of the decoded 4:2:0 picture.
#pragma once

#include <cstdint>

extern "C" {

// Creation parameters, seven 32-bit words: 0, 0, largest picture width and
// height in 16-pixel macroblocks, reference frames, 0, 0. The sizes are
// hints; pictures of any size are decoded.
struct Qz264DecParams {
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t width_in_macroblocks = 0;
  int32_t height_in_macroblocks = 0;
  int32_t reference_frames = 0;
  int32_t reserved5 = 0;
  int32_t reserved6 = 0;
};
static_assert(sizeof(Qz264DecParams) == 28, "seven 32-bit words");

// The last decoded picture. The planes stay valid until the next call on the
// same decoder that answers a picture, or until the decoder is destroyed.
struct Qz264DecPicture {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t luma_stride = 0;
  int32_t chroma_stride = 0;
  int32_t number = 0;  // count of pictures this decoder has answered, from 1
};

// A new decoder, or null.
void* Qz264DecCreate(const Qz264DecParams* params);

// Decodes one access unit (Annex-B bytes, parameter sets in front where the
// stream has them). With `flush` set (and no data) nothing is decoded: a
// picture the decoder still holds is answered. 0 when `picture` was filled;
// any other value: no picture.
int Qz264DecAU(void* decoder, const uint8_t* data, int length, int reserved1, int reserved2,
               Qz264DecPicture* picture, int flush);

void Qz264DecDestroy(void* decoder);

}
