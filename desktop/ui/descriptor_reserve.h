// A few descriptors held back for what the program itself needs when every
// other one is taken: a log line and a message box each take one for a
// moment (a box shown on X where its picture goes through shared memory,
// ui/shared_images.h), a window that opens takes what it needs (a file
// dialog the most, ui/window_reserve.h, which lends the reserve to every
// window), and with none free the log line that says why would be lost. The
// reserve is taken at start, given back while one of them runs and taken
// again when it ends (as much of it as can be: what others took meanwhile
// is taken at the next loan's end). It is kept small: every descriptor it
// holds is one a channel or a recording cannot have.
// Window's thread only.
#pragma once

namespace palomer::ui {

// Descriptors held when the reserve is whole: what a file dialog holds at
// once, the costliest window to open (its listing thread's wake-up, its
// folder watch, and a file it reads beside them); as much as a window's
// saves as it closes need (a database and its journal) with one to spare.
inline constexpr int kReservedDescriptors = 3;

// Takes the reserve (again), as far as descriptors are free; the program
// calls it once at start, and the loan below when it ends.
void HoldDescriptorReserve();
// The descriptors held now.
int ReservedDescriptors();
// Takes what is missing of the reserve, as far as descriptors are free,
// unless it is lent now (what a window held as it was destroyed is free
// only once its parts are gone).
void RefillDescriptorReserve();

// Gives the reserve back for as long as it lives, and holds it again
// (HoldDescriptorReserve) when the last loan alive ends; nothing before the
// program first held it.
class DescriptorReserveLoan {
 public:
  DescriptorReserveLoan();
  ~DescriptorReserveLoan();
  DescriptorReserveLoan(const DescriptorReserveLoan&) = delete;
  DescriptorReserveLoan& operator=(const DescriptorReserveLoan&) = delete;

 private:
  bool lent_ = false;
};

}  // namespace palomer::ui
