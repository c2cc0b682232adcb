// Feeds device stream bytes to the DVR stream recorder in blocks of varying
// size and checks that the file it closes is consistent: RIFF and list
// sizes, and an index whose every entry points at its own chunk.
//
// Input: byte 0 seeds the block sizes, byte 1 gives the channel (low 4 bits),
// the device's stream type (bits 4 and 5) and whether the file ends at the
// first key frame after the first block (bit 6: the bytes from that frame
// on, kept for a next file, must begin with its chunk), the rest is the
// stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording_files/avi_stream_writer.h"
#include "recording_files/h264_key_frame.h"
#include "base_services/le_bytes.h"
#include "recording_files.h"

namespace {

using palomer::recording_files::AviStreamWriter;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 2) return 0;
  static const uint32_t kStreamTypes[] = {0x02079602, 0x0501961A, 0x0501961B, 0x0501961C};
  const std::string path = palomer::fuzz::ScratchFile("f.avi");
  {
    AviStreamWriter w(path, data[1] & 0x0F);
    palomer::fuzz::Check(w.IsOpen());
    w.SetStreamType(kStreamTypes[(data[1] >> 4) & 3]);
    uint32_t rng = data[0] * 2654435761u + 1;
    for (size_t at = 2; at < size;) {
      rng = rng * 1103515245u + 12345u;
      const size_t n = std::min<size_t>(1 + (rng >> 8) % 8000, size - at);
      w.Write(data + at, n);
      if (at == 2 && (data[1] & 0x40) != 0) w.EndAtNextKeyFrame();
      at += n;
    }
    const std::vector<uint8_t> rest = w.TakeRest();
    palomer::fuzz::Check(w.ended() ? rest.size() >= 4 && rest[2] == 'd' && rest[3] == 'c' : rest.empty());
    w.Close();
  }
  palomer::fuzz::CheckClosedRecording(palomer::fuzz::ReadAll(path), [](uint64_t, uint64_t) {});
  palomer::recording_files::IsH264KeyFrame(data + 2, size - 2);
  ::unlink(path.c_str());
  return 0;
}
