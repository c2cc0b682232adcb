/*
 * Copies a picture out of a running decoder, turns its rows over and writes pixels to a BMP file.
 * The three functions share no state: the caller's pixel buffer carries the picture from one to
 * the next.
 */
#include "viruzudo/snapshot.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "viruzudo/recording/status_codes.h"

namespace viruzudo {
namespace {

// At this limit a row takes 98304 bytes and the image 3221225472, so the file size still fits the
// header's 32-bit fields.
constexpr int kLargestBmpSide = 32768;

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int32_t CaptureVideoImage(StreamDecoderManager& manager, uint8_t* rgb, std::size_t capacity, unsigned* width,
                          unsigned* height, int flip) {
  *width = *height = 0;
  bool copied = false;
  // The copy runs under the manager's start lock, so the player cannot leave its slot meanwhile.
  // The flip below works on the caller's buffer alone and needs no lock.
  manager.WithSnapshotSource(
      [&](ChannelPlayerInput& player) { copied = player.CopyPictureWithin(rgb, capacity, width, height); });
  if (!copied) {
    // A picture too large for the caller's buffer keeps its size as the answer.
    if (*width != 0 && *height != 0 && std::size_t{*width} * *height * 3 > capacity) return kBadArgument;
    *width = *height = 0;
    return kFailed;
  }
  if (flip == 1) FlipRows(rgb, *width, *height);
  return kOk;
}

void FlipRows(uint8_t* rgb, unsigned width, unsigned height) {
  if (height < 2) return;
  const std::size_t row = std::size_t{width} * 3;
  std::vector<uint8_t> spare(row);
  // With an odd height the middle row stays in place: height 5 swaps rows 0 and 4, then 1 and 3.
  for (unsigned i = 0; i < height / 2; ++i) {
    uint8_t* a = rgb + row * i;
    uint8_t* b = rgb + row * (height - 1 - i);
    std::memcpy(spare.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, spare.data(), row);
  }
}

int32_t SaveBmpFile(const char* path, const uint8_t* rgb, int width, int height) {
  if (!path || !rgb || width <= 0 || height <= 0 || width > kLargestBmpSide || height > kLargestBmpSide)
    return kBadArgument;
  const std::size_t row = BmpRowBytes(width);
  const std::size_t image = row * static_cast<std::size_t>(height);
  uint8_t head[kBmpHeadersBytes] = {};
  // File header (14 bytes).
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head + 2, static_cast<uint32_t>(kBmpHeadersBytes + image));
  PutU32(head + 10, static_cast<uint32_t>(kBmpHeadersBytes));
  // Information header (40 bytes); resolutions and colour counts stay 0.
  PutU32(head + 14, 40);
  PutU32(head + 18, static_cast<uint32_t>(width));
  // A positive height means the first row in the file is the bottom one, so rgb should hold its
  // rows bottom-up, as CaptureVideoImage gives them with flip 1.
  PutU32(head + 22, static_cast<uint32_t>(height));
  PutU16(head + 26, 1);
  PutU16(head + 28, 24);
  PutU32(head + 30, 0);
  PutU32(head + 34, static_cast<uint32_t>(image));
  static_assert(sizeof(head) == 14 + 40, "file header and information header");

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), &std::fclose);
  if (!file) return kFileOpen;
  bool ok = std::fwrite(head, 1, sizeof(head), file.get()) == sizeof(head);
  const std::size_t tight = static_cast<std::size_t>(width) * 3;
  const uint8_t pad[3] = {0, 0, 0};
  for (int y = 0; ok && y < height; ++y) {
    ok = std::fwrite(rgb + tight * static_cast<std::size_t>(y), 1, tight, file.get()) == tight;
    // A width of 5 gives 15 pixel bytes in a 16-byte row, so one zero byte follows.
    if (ok && row > tight) ok = std::fwrite(pad, 1, row - tight, file.get()) == row - tight;
  }
  // The file is closed by hand because buffered bytes may be written only now, and a failure here
  // must reach the result. release() keeps the pointer from closing it again.
  if (std::fclose(file.release()) != 0) ok = false;
  return ok ? kOk : kFileOpen;
}

}  // namespace viruzudo
