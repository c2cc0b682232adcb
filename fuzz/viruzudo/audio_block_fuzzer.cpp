// Audio blocks and coded pictures as a device sends them, through the
// in-library decoders (AMR, IMA ADPCM), the audio service's decoders (every
// kind) and the H.264 decoder wrapper. The first byte chooses what.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audioplayer/audio_block_decoder.h"
#include "viruzudo/audio_decode_ring.h"
#include "viruzudo/video_decoder.h"

namespace {

struct Decoders {
  viruzudo::AudioDecodeRing ring;
  platform::audioplayer::AudioBlockDecoder service;
  std::unique_ptr<viruzudo::VideoDecoder> video =
      viruzudo::CreateVideoDecoder(0, viruzudo::VideoDecoder::kCodecH264, 255, 255, 4);
  Decoders() {
    ring.Allocate(64, 1024);
    ring.Enable(true);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Decoders d;
  const uint8_t what = data[0];
  ++data;
  --size;
  const int length = static_cast<int>(size);
  switch (what % 4) {
    case 0:
      d.ring.Decode(data, length, 1 + 2 * ((what >> 2) & 1), 0);  // AMR or ADPCM
      break;
    case 1: {
      std::vector<int16_t> pcm;
      d.service.Decode(data, length, 1 + (what >> 2) % 5, &pcm);
      break;
    }
    case 2:
      viruzudo::DecodeVideo(d.video.get(), data, length, nullptr, nullptr);
      d.video->CallDecodedPictureCallback();
      break;
    default:
      d.ring.Decode(data, length, (what >> 2) % 5, 0);
      break;
  }
  d.ring.Clear();
  return 0;
}
