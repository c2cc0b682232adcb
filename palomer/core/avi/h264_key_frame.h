// Tells an H.264 key frame (Annex-B access unit) from the frames between key
// frames by its NAL units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace palomer::core::avi {

// True when the frame's first picture slice is an IDR slice, or when a
// sequence parameter set comes before its first slice (or the frame has
// parameter sets only). Reads NAL headers up to the first slice.
bool IsH264KeyFrame(const uint8_t* data, size_t length);

}  // namespace palomer::core::avi
