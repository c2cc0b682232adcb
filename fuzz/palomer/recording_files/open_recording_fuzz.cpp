// Finishes recordings left open whose bytes and temporary index come from
// the input, and checks the outcome: a finished file is consistent (RIFF and
// list sizes, every index entry naming its own chunk) and keeps the data of
// every chunk it indexes as the input had it; a file removed (nothing to
// play) is gone with its index; a file left as it is keeps every byte.
//
// Input: byte 0 holds flags (bit 0: a ".indx" lies beside the file, bit 1:
// the file begins with a writer's open header), bytes 1 to 4 the length of
// the file's part (little-endian, cut to what follows); the file's part
// follows, then the index's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recording_files/avi_header.h"
#include "base_services/le_bytes.h"
#include "recording_files/open_recording.h"
#include "recording_files.h"

namespace {

using palomer::recording_files::FinishResult;
using palomer::le::Get32;
using palomer::fuzz::Check;

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
}

// A finished file is a consistent recording, and each chunk it indexes holds
// the data the file had there before.
void CheckFinished(const std::vector<uint8_t>& f, const std::vector<uint8_t>& before) {
  palomer::fuzz::CheckClosedRecording(f, [&](uint64_t offset, uint64_t length) {
    Check(508 + offset + 8 + length <= before.size());
    Check(std::memcmp(f.data() + 508 + offset + 8, before.data() + 508 + offset + 8, length) == 0);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 5) return 0;
  const bool index_beside = (data[0] & 1) != 0;
  const bool open_header = (data[0] & 2) != 0;
  const size_t avi_size = std::min<size_t>(Get32(data + 1), size - 5);
  std::vector<uint8_t> avi;
  if (open_header) {
    palomer::recording_files::AviRecord format;
    format.width = 352, format.height = 288, format.frames_per_second = 25;
    format.audio_format = palomer::recording_files::kAudioG711MuLaw;
    format.audio_sample_rate = 8000, format.audio_bits_per_sample = 8, format.audio_channels = 1;
    const auto header = palomer::recording_files::BuildOpenHeader(format);
    avi.assign(header.begin(), header.end());
  }
  avi.insert(avi.end(), data + 5, data + 5 + avi_size);

  const std::string path = palomer::fuzz::ScratchFile("f.avi");
  const std::string index = path + ".indx";
  WriteAll(path, avi.data(), avi.size());
  ::unlink(index.c_str());
  if (index_beside) WriteAll(index, data + 5 + avi_size, size - 5 - avi_size);

  const FinishResult r = palomer::recording_files::FinishOpenRecording(path);
  const std::vector<uint8_t> after = palomer::fuzz::ReadAll(path);
  struct stat st{};
  const bool index_left = ::stat(index.c_str(), &st) == 0;
  switch (r.status) {
    case FinishResult::Status::kFinished:
      Check(!index_left);
      if (r.removed) {
        Check(::stat(path.c_str(), &st) != 0);
        break;
      }
      CheckFinished(after, avi);
      Check(!palomer::recording_files::IsOpenRecording(path) || after.empty());
      break;
    case FinishResult::Status::kNotOpen:
    case FinishResult::Status::kUnreadable:
      Check(after == avi);
      Check(index_left == index_beside);
      break;
    default:
      break;
  }
  ::unlink(index.c_str());
  ::unlink(path.c_str());
  return 0;
}
