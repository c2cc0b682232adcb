// The recorded-file reader on arbitrary file contents: open, read, the chunk
// searches and every kind of seek, also as a growing file. The first bytes
// choose the seek arguments; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "memory_file.h"
#include "viruzudo/recording/recorded_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* args = data;
  data += 8;
  size -= 8;
  const palomer::fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  viruzudo::RecordedFileReader reader(nullptr);
  if (args[0] & 1) reader.SetGrowing(static_cast<int64_t>(args[1]) << (args[2] % 24));
  uint16_t mask = 0;
  if (reader.Open(file.path(), &mask) == 0 && reader.IsOpen()) {
    uint8_t buffer[4096];
    int n = sizeof buffer;
    reader.Read(buffer, &n);
    int64_t chunk = 0;
    reader.FindVideoChunk(false, &chunk);
    reader.FindVideoChunk(true, &chunk);
    const int64_t value = static_cast<int8_t>(args[3]) * (1 << (args[4] % 20));
    reader.SeekBytes(value, args[5] % 4);
    reader.SeekChunks(args[6] % 8, args[6] >> 7);
    reader.SeekTime({24, static_cast<uint8_t>(args[7] % 13), 15, 10, 20, static_cast<uint8_t>(args[7] % 61)});
    reader.SkipRelative(value, (args[5] & 0x80) != 0);
    n = sizeof buffer;
    reader.Read(buffer, &n);
    reader.LongEnough();
  }
  return 0;
}
