// The context menu of a live-view window: which items are enabled, and the
// texts of the two full-screen items, for every kind of window.
#include <gtest/gtest.h>

#include <string>

#include "core/live_view/video_menu_state.h"

namespace palomer {
namespace {

// Enabled flags of positions 0, 2, 3, 4 (remove, record start, record stop,
// snapshot); every other item is always enabled.
struct MenuCase {
  const char* name;
  VideoMenuFacts facts;
  const char* enabled;  // four characters, '1' enabled
};

VideoMenuFacts Facts(bool channel, int kind, bool session, bool records, std::uint32_t caps) {
  VideoMenuFacts f;
  f.shows_channel = channel;
  f.session_kind = kind;
  f.has_session = session;
  f.records_manually = records;
  f.dvr_caps = caps;
  return f;
}

const MenuCase kCases[] = {
    {"empty window", Facts(false, -1, false, false, 0), "0000"},
    {"channel whose session is gone", Facts(true, -1, false, false, 0), "1000"},
    {"DVR with every capability", Facts(true, 0, true, false, 0x1F), "1101"},
    {"DVR recording", Facts(true, 0, true, true, 0x1F), "1011"},
    {"DVR with PTZ only", Facts(true, 0, true, false, 0x1), "1000"},
    {"DVR without capabilities, recording", Facts(true, 0, true, true, 0x0), "1000"},
    {"DVR with only the recording bit", Facts(true, 0, true, false, 0x2), "1101"},
    // Camera windows: the session checks the snapshot and recording right
    // itself when the item is chosen, so the items stay enabled.
    {"camera", Facts(true, 2, true, false, 0), "1101"},
    {"camera recording", Facts(true, 2, true, true, 0), "1011"},
    {"camera whose session is gone", Facts(true, 2, false, false, 0), "1000"},
    {"session without a channel key", Facts(false, 0, true, false, 0x1F), "0000"},
};

TEST(VideoMenu, EnabledItemsForEveryKindOfWindow) {
  for (const MenuCase& c : kCases) {
    const VideoMenuState menu = ComputeVideoMenu(c.facts);
    std::string got;
    for (const VideoMenuItem& item : menu) {
      if (item.position == 0 || (item.position >= 2 && item.position <= 4))
        got += item.enabled ? '1' : '0';
      else
        EXPECT_TRUE(item.enabled) << c.name << " position " << item.position;
    }
    EXPECT_EQ(got, c.enabled) << c.name;
  }
}

TEST(VideoMenu, ItemsInMenuOrderWithTheirCommandsAndTexts) {
  const VideoMenuState menu = ComputeVideoMenu({});
  const int positions[] = {0, 2, 3, 4, 6, 7, 9, 10, 11, 13, 14};
  const int commands[] = {847, 850, 851, 852, 853, 854, 32921, 32922, 32923, 32925, 32924};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].position, positions[i]);
    EXPECT_EQ(menu[i].command, commands[i]);
  }
  EXPECT_STREQ(menu[4].text_key, "IDS_BTN_MUL_WINDOW_FULL");
  EXPECT_STREQ(menu[5].text_key, "IDS_BTN_SINGLE_WINDOW_FULL");
  VideoMenuFacts full;
  full.multi_full_screen = true;
  EXPECT_STREQ(ComputeVideoMenu(full)[4].text_key, "IDS_BTN_EXIT_MUL_WINDOW_FULL");
  VideoMenuFacts single;
  single.single_full_screen = true;
  EXPECT_STREQ(ComputeVideoMenu(single)[5].text_key, "IDS_BTN_EXIT_SINGLE_WINDOW_FULL");
}

}  // namespace
}  // namespace palomer
