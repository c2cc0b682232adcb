/*
 * Keeps a few file descriptors open on /dev/null and closes them while a loan is alive, so that
 * they are free for other use. All functions share one static Reserve.
 */
#include "ui/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace palomer::ui {
namespace {

struct Reserve {
  std::vector<int> held;
  bool wanted = false;  // HoldDescriptorReserve was called
  int loans = 0;        // loans alive (a box shown over another)
};

Reserve& TheReserve() {
  static Reserve reserve;
  return reserve;
}

}  // namespace

void HoldDescriptorReserve() {
  Reserve& r = TheReserve();
  r.wanted = true;
  while (static_cast<int>(r.held.size()) < kReservedDescriptors) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Out of descriptors: a partial reserve is kept and topped up by a later call.
    if (fd < 0) break;
    r.held.push_back(fd);
  }
}

int ReservedDescriptors() { return static_cast<int>(TheReserve().held.size()); }

void RefillDescriptorReserve() {
  if (TheReserve().wanted && TheReserve().loans == 0) HoldDescriptorReserve();
}

DescriptorReserveLoan::DescriptorReserveLoan() {
  Reserve& r = TheReserve();
  if (!r.wanted) return;
  for (const int fd : r.held) ::close(fd);
  r.held.clear();
  // A nested loan finds nothing to close but still counts, so the inner one's end does not refill
  // too early.
  ++r.loans;
  lent_ = true;
}

DescriptorReserveLoan::~DescriptorReserveLoan() {
  if (!lent_) return;
  // Held again when the last box closes.
  if (--TheReserve().loans == 0) HoldDescriptorReserve();
}

}  // namespace palomer::ui
