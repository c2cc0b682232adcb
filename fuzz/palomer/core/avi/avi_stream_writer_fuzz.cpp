// Feeds device stream bytes to the DVR stream recorder in blocks of varying
// size and checks that the file it closes is consistent: RIFF and list
// sizes, and an index whose every entry points at its own chunk.
//
// Input: byte 0 seeds the block sizes, byte 1 gives the channel (low 4 bits)
// and the device's stream type (bits 4 and 5), the rest is the stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "avi/avi_stream_writer.h"
#include "avi/h264_key_frame.h"
#include "avi/le_bytes.h"

namespace {

using palomer::core::avi::AviStreamWriter;
using palomer::core::avi::GetU32;

const std::string& ScratchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/avi_fuzz.XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    static std::string made;
    made = dir;
    std::atexit([] { ::rmdir(made.c_str()); });
    return dir + "/f.avi";
  }();
  return path;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckClosedFile(const std::vector<uint8_t>& f) {
  if (f.empty()) return;
  Check(f.size() >= 520);
  Check(GetU32(f.data() + 4) + 8ull == f.size());
  const uint64_t movi = GetU32(f.data() + 504) - 4ull;
  const uint64_t entries = GetU32(f.data() + 456);
  Check(512 + movi + 8 + 16 * entries == f.size());
  const uint8_t* idx = f.data() + 512 + movi;
  Check(GetU32(idx + 4) == 16 * entries);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = idx + 8 + 16 * i;
    const uint64_t offset = GetU32(e + 8);
    const uint64_t length = GetU32(e + 12);
    Check(offset >= 4 && offset + 8 + length <= movi + 4);
    const uint8_t* chunk = f.data() + 508 + offset;
    Check(GetU32(chunk) == GetU32(e) && GetU32(chunk + 4) == length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 2) return 0;
  static const uint32_t kStreamTypes[] = {0x02079602, 0x0501961A, 0x0501961B, 0x0501961C};
  const std::string& path = ScratchFile();
  {
    AviStreamWriter w(path, data[1] & 0x0F);
    Check(w.IsOpen());
    w.SetStreamType(kStreamTypes[(data[1] >> 4) & 3]);
    uint32_t rng = data[0] * 2654435761u + 1;
    for (size_t at = 2; at < size;) {
      rng = rng * 1103515245u + 12345u;
      const size_t n = std::min<size_t>(1 + (rng >> 8) % 8000, size - at);
      w.Write(data + at, n);
      at += n;
    }
    w.Close();
  }
  CheckClosedFile(ReadAll(path));
  palomer::core::avi::IsH264KeyFrame(data + 2, size - 2);
  ::unlink(path.c_str());
  return 0;
}
