#include "devices/snapshot.h"

#include <cerrno>
#include <cstdio>

#include "xj_viruzudo.h"

namespace palomer::devices {
namespace {
// The largest picture a snapshot takes (8192 x 8192 pixels of 3 bytes).
constexpr std::size_t kLargestPicture = std::size_t{8192} * 8192 * 3;
}  // namespace

bool CapturePicture(void* decoder, int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                    unsigned* height, int flip) {
  unsigned w = 0;
  unsigned h = 0;
  const bool ok = decoder && buffer &&
                  QZ_DVR_MEDIA_CaptureVideoImageEx(decoder, channel, buffer, capacity, &w, &h, flip) == 0 && w > 0 &&
                  h > 0;
  if (width) *width = w;
  if (height) *height = h;
  return ok;
}

bool CapturePicture(void* decoder, int channel, std::vector<unsigned char>* pixels, unsigned* width,
                    unsigned* height, int flip) {
  if (!pixels) return false;
  pixels->clear();
  unsigned w = 0;
  unsigned h = 0;
  // The first call only learns the size; the picture may change between
  // calls, so a few rounds are allowed.
  unsigned char probe = 0;
  unsigned char* buffer = &probe;
  unsigned long capacity = 0;
  for (int round = 0; round < 4; ++round) {
    const int status = decoder ? QZ_DVR_MEDIA_CaptureVideoImageEx(decoder, channel, buffer, capacity, &w, &h, flip)
                               : QZ_MEDIA_E_BAD_ARGUMENT;
    if (status == 0 && w > 0 && h > 0 && std::size_t{w} * h * 3 <= pixels->size()) {
      pixels->resize(std::size_t{w} * h * 3);
      if (width) *width = w;
      if (height) *height = h;
      return true;
    }
    const std::size_t need = std::size_t{w} * h * 3;
    if (w == 0 || h == 0 || need > kLargestPicture) break;  // no picture, or none a snapshot takes
    pixels->resize(need);
    buffer = pixels->data();
    capacity = static_cast<unsigned long>(pixels->size());
  }
  pixels->clear();
  if (width) *width = 0;
  if (height) *height = 0;
  return false;
}

bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height) {
  if (path.empty() || !pixels || width == 0 || height == 0) return false;
  // Written beside its place and moved there whole: a file cut short is
  // never left under the snapshot's name.
  const std::string part = path + ".part";
  if (QZ_DVR_MEDIA_Save2BMPFile(part.c_str(), pixels, static_cast<int>(width), static_cast<int>(height)) == 0 &&
      std::rename(part.c_str(), path.c_str()) == 0)
    return true;
  // The failure's errno outlives the clean-up.
  const int error = errno;
  std::remove(part.c_str());
  errno = error;
  return false;
}

}  // namespace palomer::devices
