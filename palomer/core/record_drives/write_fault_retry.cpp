/*
 * Keeps a record for each drive that has failed and works out from the caller's time when its next
 * try is due. Failed opens a fault, TryNow grants a try and puts off the next, and WroteAgain
 * closes the fault but keeps the record, because the grown wait and the end time decide where a
 * later fault starts.
 */
#include "core/record_drives/write_fault_retry.h"

#include <algorithm>

namespace palomer {

bool WriteFaultRetry::Failed(const std::string& drive, Clock::time_point now) {
  // Asked first, as operator[] on the next line adds the drive.
  const bool known = drives_.count(drive) > 0;
  Drive& d = drives_[drive];
  if (d.fault) return false;
  // A drive that failed again within the longest wait of its last fault's
  // end goes on from the wait it had grown to.
  if (!known || now - d.ended >= kLongestWait) d.wait = kFirstWait;
  d.fault = true;
  d.next_try = now + d.wait;
  return true;
}

bool WriteFaultRetry::TryNow(const std::string& drive, Clock::time_point now) {
  const auto it = drives_.find(drive);
  if (it == drives_.end() || !it->second.fault || now < it->second.next_try) return false;
  Drive& d = it->second;
  // The waits run 5, 10, 20, 40 and then 60 seconds, 80 being cut to the longest.
  d.wait = std::min<Clock::duration>(2 * d.wait, kLongestWait);
  d.next_try = now + d.wait;
  return true;
}

bool WriteFaultRetry::WroteAgain(const std::string& drive, Clock::time_point now) {
  const auto it = drives_.find(drive);
  if (it == drives_.end() || !it->second.fault) return false;
  it->second.fault = false;
  it->second.ended = now;
  return true;
}

bool WriteFaultRetry::InFault(const std::string& drive) const {
  const auto it = drives_.find(drive);
  return it != drives_.end() && it->second.fault;
}

WriteFaultRetry::Clock::duration WriteFaultRetry::Wait(const std::string& drive) const {
  const auto it = drives_.find(drive);
  return it == drives_.end() ? Clock::duration(kFirstWait) : it->second.wait;
}

}  // namespace palomer
