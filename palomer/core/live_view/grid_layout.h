// Where the live-view windows of the main window go: the video area of the
// frame, the cells of the eight grid layouts (1, 4, 6, 9, 13, 16, 36, 64
// windows) and the paging of the layout buttons.
#pragma once

#include <QRect>
#include <vector>

namespace palomer {

constexpr int kGridWindows = 64;

// The video area in client coordinates of a W x H main window: left of the
// side panel and between the top and bottom bars; the whole screen in full
// screen.
QRect VideoArea(int screen_width, int screen_height, bool full_screen);

// A count the grid knows (1, 4, 6, 9, 13, 16, 36); anything else is 64.
int NormalizedWindowCount(int count);

// The rectangles of the windows first, first + 1, ... of a layout of
// `count` windows over `area`, in that order (64 windows always start at
// window 0). Windows past 63 are left out.
std::vector<QRect> PlaceGrid(int count, int first, const QRect& area);
// The first window a 64-window layout starts from, and in general.
int FirstWindowOfLayout(int count, int first);

// The first shown window after pressing the layout button of `count`
// windows, given the count shown now, the first shown window and the
// current window. -1 when the press changes nothing (64 while 64 show).
int FirstWindowAfterLayoutButton(int count, int shown_count, int first, int current);

}  // namespace palomer
