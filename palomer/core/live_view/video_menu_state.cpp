/*
 * Works out a window's context menu as a plain table of eleven rows from the facts passed in; it
 * keeps no state and touches no window. The session, capability and manual-recording facts decide
 * the recording rows, while the full-screen flags merely swap a text.
 */
#include "core/live_view/video_menu_state.h"

namespace palomer {

VideoMenuState ComputeVideoMenu(const VideoMenuFacts& f) {
  // Needed beside capable below, which is also true for kind -1, a window without a session.
  const bool session = f.shows_channel && f.has_session && (f.session_kind == 0 || f.session_kind == 2);
  // DVR windows also need the device's local-recording capability.
  const bool capable = f.session_kind != 0 || (f.dvr_caps & kDvrCapLocalRecord) != 0;
  // Positions 1, 5, 8 and 12 are left out for the separators.
  return {{
      {0, 847, "IDS_MENU_VIDEO_DELETE", f.shows_channel},
      {2, 850, "IDS_MENU_VIDEO_LOCALRECORD", session && capable && !f.records_manually},
      {3, 851, "IDS_MENU_VIDEO_LOCALRECORD_STOP", session && capable && f.records_manually},
      {4, 852, "IDS_BTN_CAPTURE", session && capable},
      {6, 853, f.multi_full_screen ? "IDS_BTN_EXIT_MUL_WINDOW_FULL" : "IDS_BTN_MUL_WINDOW_FULL", true},
      {7, 854, f.single_full_screen ? "IDS_BTN_EXIT_SINGLE_WINDOW_FULL" : "IDS_BTN_SINGLE_WINDOW_FULL", true},
      {9, 32921, "IDS_BTN_LOCAL_SETUP", true},
      {10, 32922, "IDS_BTN_REMOTE_USER", true},
      {11, 32923, "IDS_BTN_DEVICE_MANAGE", true},
      {13, 32925, "IDS_BTN_PLAYBACK", true},
      {14, 32924, "IDS_BTN_EMAP", true},
  }};
}

}  // namespace palomer
