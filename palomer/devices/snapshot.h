// Snapshots of a live decoder's last picture, shared by both sessions: a
// capacity-checked copy into a buffer sized from the picture, and the BMP
// file it is written to.
#pragma once

#include <string>
#include <vector>

namespace palomer::devices {

// Copies the last picture of `channel` of `decoder` as 24-bit B, G, R
// pixels (flip 1: bottom-up rows) into `buffer` of `capacity` bytes. False
// when there is no picture or it does not fit (width and height then give
// its size, 0 x 0 without a picture).
bool CapturePicture(void* decoder, int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                    unsigned* height, int flip);
// The same into `pixels`, resized to the picture. False (pixels empty) when
// there is no picture.
bool CapturePicture(void* decoder, int channel, std::vector<unsigned char>* pixels, unsigned* width,
                    unsigned* height, int flip);
// A 24-bit BMP file of width x height pixels given as tight rows of B, G, R
// bytes (bottom-up rows give an upright picture). False when the arguments
// are bad or the file cannot be written (no partial file is left; errno
// then says why it could not).
bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height);

}  // namespace palomer::devices
