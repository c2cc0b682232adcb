// Qt draws large pictures (scaling and converting them, as a window does
// when it opens or paints its skin) on its global thread pool. The pool
// starts its threads when work comes and ends them after 30 s without
// any; each thread makes its event loop's wake-up, a descriptor, as it
// starts, and ends the whole program when none is free. Started all at
// once at start and kept for the program's life, they never need a
// descriptor again, however many the channels and recordings took
// meanwhile. Window's thread, after the QApplication is made.
#pragma once

namespace palomer::ui {

// Starts every thread the global pool may run and keeps them. Returns how
// many run side by side now: the pool's most, unless some could not start.
int KeepImageThreads();

}  // namespace palomer::ui
