#include "jpeg_encoder.h"

#include <new>
#include <string>
#include <string_view>

#include "files/atomic_file.h"
#include "jpeg_planes.h"
#include "jpeg_scan.h"
#include "jpeg_tables.h"

namespace {

using namespace kvplayer::jpeg;

void Put16(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void Marker(std::vector<uint8_t>* out, uint8_t code, int length) {
  out->push_back(0xFF);
  out->push_back(code);
  Put16(out, length);
}

void Dqt(std::vector<uint8_t>* out, int id, const std::array<uint8_t, 64>& table) {
  Marker(out, 0xDB, 0x43);
  out->push_back(static_cast<uint8_t>(id));
  for (int k = 0; k < 64; ++k) out->push_back(table[kZigzag[k]]);
}

void Dht(std::vector<uint8_t>* out, int class_id, const HuffmanSpec& spec) {
  Marker(out, 0xC4, 3 + 16 + spec.count);
  out->push_back(static_cast<uint8_t>(class_id));
  out->insert(out->end(), spec.bits.begin(), spec.bits.end());
  out->insert(out->end(), spec.values, spec.values + spec.count);
}

void Headers(std::vector<uint8_t>* out, int quality, int width, int height) {
  out->insert(out->end(), {0xFF, 0xD8});
  Marker(out, 0xE0, 0x10);
  out->insert(out->end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  Dqt(out, 0, LuminanceQuant(quality));
  Dqt(out, 1, ChrominanceQuant(quality));
  Marker(out, 0xC0, 0x11);
  out->push_back(8);
  Put16(out, height);
  Put16(out, width);
  out->insert(out->end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  Dht(out, 0x00, kDcLuminance);
  Dht(out, 0x01, kDcChrominance);
  Dht(out, 0x10, kAcLuminance);
  Dht(out, 0x11, kAcChrominance);
  Marker(out, 0xDA, 0x0C);
  out->insert(out->end(), {3, 1, 0x00, 2, 0x11, 3, 0x11, 0x00, 0x3F, 0x00});
}

}  // namespace

int CJpegEncoder::Encode(int quality, const unsigned char* pixels, int width, int height,
                         std::vector<uint8_t>* out) {
  if (!pixels || !out || width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight || width % 4 != 0 ||
      height % 4 != 0)
    return -1;
  quality = quality < kMinQuality ? kMinQuality : quality > kMaxQuality ? kMaxQuality : quality;
  try {
    const Planes planes = BuildPlanes(pixels, width, height);
    out->clear();
    // Room for most pictures; a noisy one at quality 100 may need more and grows the buffer.
    out->reserve(static_cast<std::size_t>(width) * height * 3);
    Headers(out, quality, width, height);
    EncodeScan(planes, quality, out);
    out->insert(out->end(), {0xFF, 0xD9});
  } catch (const std::bad_alloc&) {
    out->clear();
    return -1;
  }
  encoded_length_ = static_cast<int>(out->size());
  return 0;
}

int CJpegEncoder::SaveJpeg(const char* path, int quality, const unsigned char* pixels, int width, int height) {
  if (!path || !*path) return -1;
  std::vector<uint8_t> file;
  if (Encode(quality, pixels, width, height, &file) != 0) return -1;
  const std::string_view data(reinterpret_cast<const char*>(file.data()), file.size());
  return platform::files::WriteFileAtomically(path, data) ? 0 : -1;
}
