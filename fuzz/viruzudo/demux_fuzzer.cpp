// Live demultiplexer input: raw stream bytes in pieces, single chunks and
// camera frames, for a chunked model with sound open, into a recording
// stand-in player. The first bytes choose the model, mode and piece sizes.
#include <cstddef>
#include <cstdint>

#include "viruzudo/recording_player.h"
#include "viruzudo/stream_decoder_manager.h"

namespace {
constexpr uint32_t kModels[] = {0x01000207, 0x01000206, 0x01000104, 0x01000202};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t model = data[0], mode = data[1], pieces = data[2];
  data += 3;
  size -= 3;
  viruzudo::test::RecordingFactory factory;
  viruzudo::StreamDecoderManager manager(kModels[model % 4], 0, factory.Make());
  manager.StartChannel(model >> 4, reinterpret_cast<QZ_MEDIA_WINDOW>(1), mode % 4);
  manager.OpenSound(model >> 4);
  const std::size_t piece = 1 + static_cast<std::size_t>(pieces) * 17;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(piece, size - at);
    if (mode & 0x80) {
      // The same bytes as single chunks and camera frames.
      manager.InputChunk(1 + (at & 1), data + at, static_cast<int>(n));
      manager.InputChunk(4, data + at, static_cast<int>(n));
      manager.InputCameraFrame((at & 2) ? 4 : 1, data + at, static_cast<int>(n), at);
    } else {
      manager.InputRaw(data + at, static_cast<int>(n), (mode & 0x40) != 0 && at == 0);
    }
    at += n;
    if (auto* p = factory.Last()) p->Drain();
  }
  return 0;
}
