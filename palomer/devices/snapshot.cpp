#include "devices/snapshot.h"

namespace palomer::devices {

bool CapturePicture(void* decoder, int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                    unsigned* height, int flip) {
  (void)decoder, (void)channel, (void)buffer, (void)capacity, (void)flip;
  if (width) *width = 0;
  if (height) *height = 0;
  return false;
}

bool CapturePicture(void* decoder, int channel, std::vector<unsigned char>* pixels, unsigned* width,
                    unsigned* height, int flip) {
  if (pixels) pixels->clear();
  return CapturePicture(decoder, channel, nullptr, 0, width, height, flip);
}

bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height) {
  (void)path, (void)pixels, (void)width, (void)height;
  return false;
}

}  // namespace palomer::devices
