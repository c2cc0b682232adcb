// Live demultiplexer input: raw stream bytes in pieces, single chunks and
// camera frames, for chunked and unchunked models with sound open, into a
// recording stand-in player. The first bytes choose the manager and the
// piece sizes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "viruzudo/recording_player.h"
#include "viruzudo/stream_decoder_manager.h"

namespace {

constexpr uint32_t kModels[] = {0x01000207, 0x01000206, 0x01000104, 0x01000202};
constexpr int kModes[] = {0, 3};

// Managers and their players live for the whole run; each input starts from
// an empty input buffer and an empty queue. (Setting up a manager maps 1 MB
// and a player its ring, which costs more than the parse under
// AddressSanitizer.)
struct Managers {
  viruzudo::test::RecordingFactory factory;
  std::unique_ptr<viruzudo::StreamDecoderManager> each[8];
  viruzudo::test::RecordingPlayer* players[8] = {};
  Managers() {
    factory.queue_bytes = 600 * 1024;  // room for the largest chunk
    for (int i = 0; i < 8; ++i) {
      each[i] = std::make_unique<viruzudo::StreamDecoderManager>(kModels[i % 4], 0, factory.Make());
      each[i]->StartChannel(i, reinterpret_cast<QZ_MEDIA_WINDOW>(1), kModes[i / 4]);
      each[i]->OpenSound(i);
      players[i] = factory.Last();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static Managers managers;
  const uint8_t which = data[0], how = data[1], pieces = data[2];
  data += 3;
  size -= 3;
  auto& manager = *managers.each[which % 8];
  auto* player = managers.players[which % 8];
  manager.ClearInput();
  const std::size_t piece = 1 + static_cast<std::size_t>(pieces) * 17;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(piece, size - at);
    if (how & 0x80) {
      // The same bytes as single chunks and camera frames.
      manager.InputChunk(1 + (at & 1), data + at, static_cast<int>(n));
      manager.InputChunk(4, data + at, static_cast<int>(n));
      manager.InputCameraFrame((at & 2) ? 4 : 1, data + at, static_cast<int>(n), at);
    } else {
      manager.InputRaw(data + at, static_cast<int>(n), (how & 0x40) != 0 && at == 0);
    }
    at += n;
    player->Drain();
  }
  std::lock_guard<std::mutex> g(managers.factory.records[which % 8]->lock);
  managers.factory.records[which % 8]->audio.clear();
  managers.factory.records[which % 8]->posts.clear();
  return 0;
}
