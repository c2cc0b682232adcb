// Splits an H.264 Annex-B byte stream, fed in blocks of any size, into access
// units: one coded picture with the parameter sets, SEI and delimiters in
// front of it. An access unit begins at a delimiter, SEI or parameter set
// that follows a picture's slices, or at a slice whose first macroblock is 0.
// Each unit keeps its start codes, its byte offset in the stream and whether
// it holds an IDR slice. Bytes before the first start code are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace playersdk {

struct AccessUnit {
  std::vector<uint8_t> bytes;
  int64_t offset = 0;  // of its first byte in the stream
  bool key = false;    // holds an IDR slice
};

class AnnexBSplitter {
 public:
  // Largest access unit kept; a longer one is cut there (its decode fails).
  static constexpr std::size_t kMaxUnit = 8 << 20;

  // Starts again at `offset` (after a seek), dropping what is held.
  void Reset(int64_t offset);
  void Feed(const uint8_t* data, std::size_t length);
  // Ends the stream: what is held becomes the last unit.
  void Finish();
  // The next complete unit; false when none is ready.
  bool Next(AccessUnit* unit);

 private:
  void ScanNals();
  void TakeNal(std::size_t begin, std::size_t end);
  void EndUnit();

  std::vector<uint8_t> pending_;  // bytes not yet split into NAL units
  int64_t pending_offset_ = 0;    // stream offset of pending_[0]
  std::size_t scanned_ = 0;       // bytes of pending_ searched for start codes
  int64_t nal_start_ = -1;        // index in pending_ of the current NAL's start code
  AccessUnit current_;
  bool current_has_slice_ = false;
  bool current_started_ = false;
  std::deque<AccessUnit> ready_;
};

}  // namespace playersdk
