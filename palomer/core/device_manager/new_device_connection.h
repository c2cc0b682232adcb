// The connection of a device the operator has just added, whose kind is not
// known yet (DeviceConnector::OpenNewDevice), while the operator may give up
// waiting for it.
#pragma once

#include <mutex>

#include "devices/device_connection.h"

namespace palomer {

// The connection of a new device while its waiter may give up: the session
// of an attempt nobody waits for any more is ended, on whichever side
// comes last.
class PendingNewDevice {
 public:
  // On the worker: keeps the result, or ends its session when the waiter
  // has given up.
  void Finish(devices::NewDeviceSession result);
  // The result, once the wait has ended with the work done.
  devices::NewDeviceSession Take();
  // The waiter gives up: a result already there is ended now, a later one
  // when it comes.
  void Abandon();

 private:
  std::mutex lock_;
  bool abandoned_ = false;
  bool finished_ = false;
  devices::NewDeviceSession result_;
};

}  // namespace palomer
