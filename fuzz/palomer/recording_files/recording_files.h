// What the recording targets share: a path in a scratch folder of the fuzz
// process (made on first use, removed at exit when empty), whole-file reads,
// and the check of a closed recording (RIFF and list sizes, an index whose
// every entry points at its own chunk); a failed check aborts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base_services/le_bytes.h"

namespace palomer::fuzz {

// `name` inside the process's scratch folder.
inline std::string ScratchFile(const std::string& name) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string made = std::string(tmp != nullptr ? tmp : "/tmp") + "/avi_fuzz.XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) std::abort();
    static std::string kept;
    kept = made;
    std::atexit([] { ::rmdir(kept.c_str()); });
    return made;
  }();
  return dir + "/" + name;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Calls `chunk(offset, length)` for every indexed chunk (offset from the
// "movi" identifier) after checking it; an empty file passes.
template <typename ChunkFn>
void CheckClosedRecording(const std::vector<uint8_t>& f, ChunkFn chunk) {
  using le::Get32;
  if (f.empty()) return;
  Check(f.size() >= 520);
  Check(Get32(f.data() + 4) + 8ull == f.size());
  const uint64_t movi = Get32(f.data() + 504) - 4ull;
  const uint64_t entries = Get32(f.data() + 456);
  Check(512 + movi + 8 + 16 * entries == f.size());
  const uint8_t* idx = f.data() + 512 + movi;
  Check(Get32(idx) == Get32(reinterpret_cast<const uint8_t*>("idx1")) && Get32(idx + 4) == 16 * entries);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = idx + 8 + 16 * i;
    const uint64_t offset = Get32(e + 8);
    const uint64_t length = Get32(e + 12);
    Check(offset >= 4 && offset + 8 + length <= movi + 4);
    const uint8_t* at = f.data() + 508 + offset;
    Check(Get32(at) == Get32(e) && Get32(at + 4) == length);
    chunk(offset, length);
  }
}

}  // namespace palomer::fuzz
