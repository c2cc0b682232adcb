// CJpegEncoder: writes one 24-bit picture, as the player's snapshots deliver
// it (bottom-up rows of B, G, R after the BMP headers), as a baseline JFIF
// file: 4:2:0 with point-sampled chroma, fixed tables, one DHT segment per
// Huffman table, no restart interval. Sizes up to 1920 x 1280, both sides
// multiples of 4. The file is written under a temporary name and renamed,
// so a failed write leaves no file.
#pragma once

#include <cstdint>
#include <vector>

class CJpegEncoder {
 public:
  static constexpr int kMaxWidth = 1920;
  static constexpr int kMaxHeight = 1280;

  CJpegEncoder() = default;

  // 0 when the picture was encoded and written; -1 when it was refused (size
  // out of range or not a multiple of 4, no pixels), when working memory
  // could not be had, or when the file could not be written. Quality below 1
  // counts as 1, above 100 as 100.
  int SaveJpeg(const char* path, int quality, const unsigned char* pixels, int width, int height);

  // The same file in memory; -1 or 0 as above.
  int Encode(int quality, const unsigned char* pixels, int width, int height, std::vector<uint8_t>* out);

  // Bytes from SOI to EOI of the last encode.
  int EncodedLength() const { return encoded_length_; }

 private:
  int encoded_length_ = 0;
};
