#include "playersdk/annexb_probe.h"

#include <cstring>

namespace playersdk {
namespace {

constexpr int kSliceNonIdr = 1, kSliceIdr = 5, kSei = 6, kSps = 7, kPps = 8, kDelimiter = 9,
              kSpsExtension = 13;

// Index of the header byte after the start code at `at` ("00 00 01" after
// any further zeros), or `size` when no start code begins there.
std::size_t AfterStartCode(const uint8_t* data, std::size_t size, std::size_t at) {
  std::size_t zeros = 0;
  while (at < size && data[at] == 0) {
    ++zeros;
    ++at;
  }
  if (zeros < 2 || at >= size || data[at] != 1) return size;
  return at + 1;
}

// Index of the next "00 00 01" at or after `from`, or `size`.
std::size_t NextStartCode(const uint8_t* data, std::size_t size, std::size_t from) {
  for (std::size_t at = from; at + 3 <= size;) {
    const void* one = std::memchr(data + at + 2, 1, size - at - 2);
    if (!one) break;
    const std::size_t p = static_cast<std::size_t>(static_cast<const uint8_t*>(one) - data) - 2;
    if (data[p] == 0 && data[p + 1] == 0) return p;
    at = p + 1;
  }
  return size;
}

}  // namespace

bool StartsAsAnnexB(const uint8_t* data, std::size_t size) {
  if (!data || size == 0) return false;
  bool sps = false, pps = false;
  std::size_t header = AfterStartCode(data, size, 0);
  while (header < size) {
    const uint8_t byte = data[header];
    if (byte & 0x80) return false;  // the forbidden bit
    const int type = byte & 0x1F;
    const std::size_t end = NextStartCode(data, size, header + 1);
    switch (type) {
      case kSps:
        // profile, constraint flags and level at least.
        if (end - header < 4) return false;
        sps = true;
        break;
      case kPps:
        pps = true;
        break;
      case kSei:
      case kDelimiter:
      case kSpsExtension:
        break;
      case kSliceNonIdr:
      case kSliceIdr:
        return sps && pps;
      default:
        return false;
    }
    if (end >= size) break;
    header = AfterStartCode(data, size, end);
  }
  return sps && pps;
}

}  // namespace playersdk
