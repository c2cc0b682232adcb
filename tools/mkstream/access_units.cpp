// Cuts an H.264 Annex-B elementary stream into access units, the way an
// encoder hands pictures to the device's stream writer.
#include <fstream>
#include <iterator>

#include "mkstream.h"

namespace mkstream {
namespace {

struct Nal {
  std::size_t begin;  // first byte of its start code
  std::size_t body;   // first byte after the start code (the NAL header)
};

std::vector<Nal> FindNals(std::span<const uint8_t> s) {
  std::vector<Nal> nals;
  for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const std::size_t begin = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
    nals.push_back({begin, i + 3});
    i += 2;
  }
  return nals;
}

bool IsSlice(int type) { return type >= 1 && type <= 5; }

// A slice whose first_mb_in_slice is 0 (its Exp-Golomb code is the single
// bit 1) opens a new picture.
bool FirstSliceOfPicture(std::span<const uint8_t> s, const Nal& nal) {
  return nal.body + 1 < s.size() && (s[nal.body + 1] & 0x80) != 0;
}

}  // namespace

std::vector<AccessUnit> SplitAccessUnits(std::span<const uint8_t> s) {
  std::vector<AccessUnit> units;
  const std::vector<Nal> nals = FindNals(s);
  std::size_t unit_begin = nals.empty() ? 0 : nals.front().begin;
  bool has_slice = false;
  bool key = false;
  auto close_unit = [&](std::size_t end) {
    if (has_slice && end > unit_begin)
      units.push_back({std::vector<uint8_t>(s.begin() + unit_begin, s.begin() + end), key});
    unit_begin = end;
    has_slice = false;
    key = false;
  };
  for (const Nal& nal : nals) {
    if (nal.body >= s.size()) break;
    const int type = s[nal.body] & 0x1F;
    const bool opens = IsSlice(type) ? FirstSliceOfPicture(s, nal)
                                     : (type == 9 || type == 6 || type == 7 || type == 8 ||
                                        (type >= 14 && type <= 18));
    if (opens && has_slice) close_unit(nal.begin);
    if (IsSlice(type)) has_slice = true;
    if (type == 5) key = true;
  }
  close_unit(s.size());
  return units;
}

std::vector<AccessUnit> ReadAccessUnits(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitAccessUnits(bytes);
}

}  // namespace mkstream
