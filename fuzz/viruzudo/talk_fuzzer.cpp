// Received talk audio in pieces: the talk session cuts audio chunks out of
// whatever arrives and hands their blocks on. The first byte of each piece's
// two-byte head gives its length; the blocks are checked to lie inside what
// was given.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "viruzudo/talk_session.h"

namespace {

class TouchingDecoder : public viruzudo::TalkDecoder {
 public:
  void Input(const uint8_t* block, int length, int, uint64_t) override {
    for (int i = 0; i < length; ++i) sum_ += block[i];
  }
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viruzudo::TalkSession session([](int, int) { return std::make_unique<TouchingDecoder>(); });
  if (session.OpenReceiving(1) != 0) return 0;
  while (size >= 2) {
    const std::size_t piece = std::min<std::size_t>(size - 2, (std::size_t{data[0]} << 8) | data[1]);
    session.Input(data + 2, static_cast<int>(piece), piece);
    data += 2 + piece;
    size -= 2 + piece;
  }
  return 0;
}
