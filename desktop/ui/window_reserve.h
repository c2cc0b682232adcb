// The descriptor reserve (ui/descriptor_reserve.h) lent to the program's
// windows by one watch over the whole application, wherever a window is
// opened from: from the moment a dialog is made over another window, and
// for as long as a modal window (a dialog, a box, a file dialog) is shown,
// until the window's thread is back in its event loop after the last one
// closed, so that what its opener does once it returns (the saves of a
// window as it is destroyed) has them too. Opening a window, a box or a
// file dialog then finds what it needs at once also when channels and
// recordings took every other descriptor. The costliest is a file dialog:
// its listing thread makes its event loop's wake-up as it starts (Qt ends
// the program when none is free), its folder watch holds one more while it
// is open, and it opens one file at a time beside them (a folder's
// listing, a font, its settings); the reserve holds as many
// (kReservedDescriptors).
// Window's thread, after the QApplication is made.
#pragma once

namespace palomer::ui {

// Installs the watch on the application (once; later calls do nothing).
void LendReserveToWindows();

// Whether the watch lends the reserve now.
bool ReserveLentToWindows();

}  // namespace palomer::ui
