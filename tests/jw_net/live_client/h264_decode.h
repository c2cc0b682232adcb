// libavcodec's H.264 decoder for the tests: how many pictures a run of
// Annex-B frames gives, and the first picture's planes.
#pragma once

#include <cstdint>
#include <vector>

namespace palomer::test {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;  // width x height
};

// Decodes the frames in order (flushing at the end); returns the number of
// pictures the decoder gave and, when `first` is given, the first one.
int DecodeH264(const std::vector<std::vector<uint8_t>>& frames, DecodedPicture* first = nullptr);

}  // namespace palomer::test
