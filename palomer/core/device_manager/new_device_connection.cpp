/*
 * Passes a session from the connecting worker to its waiter under one mutex. Of Finish and
 * Abandon, the later one sees the other's flag and discards the session.
 */
#include "core/device_manager/new_device_connection.h"

namespace palomer {

void PendingNewDevice::Finish(devices::NewDeviceSession result) {
  std::lock_guard<std::mutex> lock(lock_);
  if (abandoned_) {
    devices::DiscardSession(result.session);
    return;
  }
  result_ = result;
  finished_ = true;
}

devices::NewDeviceSession PendingNewDevice::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  devices::NewDeviceSession out = result_;
  if (!finished_) out.failure = {devices::ConnectFailure::kOther};
  // Clears the kept copy, so a later Abandon cannot end the session the caller now holds.
  result_ = {};
  return out;
}

void PendingNewDevice::Abandon() {
  std::lock_guard<std::mutex> lock(lock_);
  abandoned_ = true;
  if (finished_) devices::DiscardSession(result_.session);
  result_ = {};
}

}  // namespace palomer
