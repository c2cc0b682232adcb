// The descriptor reserve (ui/descriptor_reserve.h) lent to the program's
// windows by one watch over the whole application, wherever a window is
// opened from: from the moment a dialog is made over another window, for
// as long as a modal window (a dialog, a box, a file dialog) is shown, and
// after it closed until it is destroyed (what it saves then has the
// reserve too) or, when it is kept, until the window's thread is back in
// its event loop. Opening a window, a box or a file dialog then finds what
// it needs at once also when channels and recordings took every other
// descriptor. The costliest is a file dialog: its listing thread makes its
// event loop's wake-up as it starts (Qt ends the program when none is
// free), its folder watch holds one more while it is open, and it opens
// one file at a time beside them (a folder's listing, a font, its
// settings); the reserve holds as many (kReservedDescriptors). A window
// shown without being modal has the reserve only while it is made.
// Window's thread, after the QApplication is made.
#pragma once

namespace palomer::ui {

// Installs the watch on the application (once; later calls do nothing).
void LendReserveToWindows();

// Whether the watch lends the reserve now.
bool ReserveLentToWindows();

}  // namespace palomer::ui
