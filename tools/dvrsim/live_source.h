// Where a simulated channel's live stream comes from: the 512-byte stream
// header, then units (a video or audio chunk, or any run of bytes) each with
// the time it is due, relative to the start of the stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvrsim {

struct LiveUnit {
  std::vector<std::uint8_t> bytes;
  std::chrono::microseconds due{0};
};

class LiveSource {
 public:
  virtual ~LiveSource() = default;
  virtual std::vector<std::uint8_t> Header() = 0;
  // The next unit; false at the end of the stream.
  virtual bool Next(LiveUnit* unit) = 0;
};

}  // namespace dvrsim
