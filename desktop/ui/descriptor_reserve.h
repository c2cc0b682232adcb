// A few descriptors held back for telling when every other one is taken: a
// log line and a message box each take one for a moment (a box shown on X
// where its picture goes through shared memory, ui/shared_images.h), and
// with none free the log line that says why would be lost. The
// reserve is taken at start, given back while one of them runs and taken
// again when it ends (as much of it as can be: what others took meanwhile
// is taken at the next loan's end). It is kept small: every descriptor it
// holds is one a channel or a recording cannot have.
// Window's thread only.
#pragma once

namespace palomer::ui {

// Descriptors held when the reserve is whole: one for what runs on the
// window's thread, one more for a thread that takes one meanwhile.
inline constexpr int kReservedDescriptors = 2;

// Takes the reserve (again), as far as descriptors are free; the program
// calls it once at start, and the loan below when it ends.
void HoldDescriptorReserve();
// The descriptors held now.
int ReservedDescriptors();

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
