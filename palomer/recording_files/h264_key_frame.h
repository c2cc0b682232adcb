// Tells an H.264 key frame (Annex-B access unit) from the frames between key
// frames by its NAL units, and finds the parameter sets it carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace palomer::recording_files {

// True when the frame's first picture slice is an IDR slice, or when a
// sequence parameter set comes before its first slice (or the frame has
// parameter sets only). Reads NAL headers up to the first slice.
bool IsH264KeyFrame(const uint8_t* data, size_t length);

// What comes before a frame's first picture slice. Parameter sets are given
// as the bytes of their NAL unit (header on, start code and trailing zero
// bytes off); the last of each kind counts, a length of 0 means none.
struct H264FrameHead {
  bool key = false;    // as IsH264KeyFrame
  bool slice = false;  // the frame has a picture slice
  size_t sps_at = 0;
  size_t sps_length = 0;
  size_t pps_at = 0;
  size_t pps_length = 0;
};
// Reads NAL units up to the first slice. A null frame has an empty head.
H264FrameHead ReadH264FrameHead(const uint8_t* data, size_t length);

}  // namespace palomer::recording_files
