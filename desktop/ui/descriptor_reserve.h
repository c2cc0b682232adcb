// A few descriptors held back for drawing a message box when every other
// one is taken. A window shown on X takes a descriptor for its picture
// memory, handed over by the X server; a program with none free waits for
// that hand-over for ever, so the box that would tell why the descriptors
// ran out would never be drawn. The reserve is taken at start, given back
// while a box is shown and taken again when it closes (as much of it as can
// be: what others took meanwhile is taken at the next box's end).
// Window's thread only.
#pragma once

namespace palomer::ui {

// Descriptors held when the reserve is whole.
inline constexpr int kReservedDescriptors = 8;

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
