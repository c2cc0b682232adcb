// The file player on arbitrary file contents: the stream header picks the
// model, the frame interval and the channels, then the file plays into
// recording stand-in players under the controls the first bytes choose
// (steps both ways, single frames, rates, seeks by bytes, chunks and time)
// before it stops. The first 8 bytes are the controls; the rest is the file
// (the layout of the reader target's inputs, whose corpus seeds this one).
#include <array>
#include <cstddef>
#include <cstdint>

#include "memory_file.h"
#include "viruzudo/file_player.h"
#include "viruzudo/recording_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* args = data;
  data += 8;
  size -= 8;
  const palomer::fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  {
    viruzudo::test::RecordingFactory factory;
    factory.queue_bytes = 600 * 1024;
    viruzudo::FilePlayer player(factory.Make());
    if (player.Open(file.path()) == 0 && player.opened()) {
      int window = 0;
      player.Start({reinterpret_cast<QZ_MEDIA_WINDOW>(&window), nullptr, nullptr, nullptr}, args[0] & 3);
      player.OpenSound(1);
      for (int i = 1; i < 8; ++i) {
        const uint8_t a = args[i];
        switch (a % 8) {
          case 0:
            player.Step((a & 0x80) != 0);
            break;
          case 1:
            player.NextFrame();
            break;
          case 2:
            player.PrevFrame();
            break;
          case 3:
            player.SetRate(static_cast<int>(a >> 3) % 9 - 4);
            break;
          case 4:
            player.SeekBytes(static_cast<int64_t>(size) * (a >> 3) / 32, (a >> 3) % 3);
            break;
          case 5:
            player.SeekChunks((a >> 3) % 8, (a & 0x80) != 0 ? 1 : 0);
            break;
          case 6: {
            const uint8_t time6[6] = {24, static_cast<uint8_t>(a % 13), 15, 10, 20, static_cast<uint8_t>(a % 61)};
            player.SeekTime(time6);
            break;
          }
          default:
            player.SetDirection((a & 0x80) != 0 ? viruzudo::FilePlayer::kBackward : viruzudo::FilePlayer::kForward);
            break;
        }
      }
      player.Stop();
    }
  }
  return 0;
}
