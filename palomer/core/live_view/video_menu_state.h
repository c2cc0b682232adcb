// Which items of a live-view window's context menu are enabled, and which
// text each shows, from what the window knows when the menu opens. No window
// is involved, so every case can be checked as a table.
#pragma once

#include <array>
#include <cstdint>

namespace palomer {

// What a live-view window knows when its context menu opens.
struct VideoMenuFacts {
  bool shows_channel = false;     // the window holds a channel key
  int session_kind = -1;          // -1 none, 0 DVR or NVR, 2 camera
  bool has_session = false;       // the window's channel has a session
  bool records_manually = false;  // the channel records by command
  std::uint32_t dvr_caps = 0;     // capability word of a DVR session
  bool multi_full_screen = false;
  bool single_full_screen = false;
};

struct VideoMenuItem {
  int position = 0;  // position in the menu (separators count)
  int command = 0;
  const char* text_key = "";
  bool enabled = false;
};

// The eleven items of the menu, in menu order.
using VideoMenuState = std::array<VideoMenuItem, 11>;

VideoMenuState ComputeVideoMenu(const VideoMenuFacts& facts);

// DVR capability bits tested by the live-view window.
constexpr std::uint32_t kDvrCapPtz = 0x1;
constexpr std::uint32_t kDvrCapLocalRecord = 0x2;

}  // namespace palomer
