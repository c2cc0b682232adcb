// One audio block of a kind to 8 kHz 16-bit samples:
//   5  G.711 mu-law after a 4-byte block head (device streams, talk)
//   4  G.711 A-law, the whole block (camera streams)
//   6  G.711 mu-law, the whole block (a standard camera's RTSP packets)
//   3  IMA ADPCM: int16 first sample, step index, one unused byte, then
//      codes low nibble first (a step index above 88 counts as 88)
//   1  AMR-NB frames in the storage form, one after another
// Other kinds, and blocks too short for their kind, give nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform::audioplayer {

class AudioBlockDecoder {
 public:
  AudioBlockDecoder();
  ~AudioBlockDecoder();
  AudioBlockDecoder(const AudioBlockDecoder&) = delete;
  AudioBlockDecoder& operator=(const AudioBlockDecoder&) = delete;

  // Appends the block's samples to `out`; false when it gave none.
  bool Decode(const uint8_t* block, int length, int kind, std::vector<int16_t>* out);

 private:
  struct Codec;
  Codec* CodecFor(int kind);
  bool Run(Codec& codec, const uint8_t* data, int length, std::vector<int16_t>* out);
  std::map<int, std::unique_ptr<Codec>> codecs_;
};

}  // namespace platform::audioplayer
