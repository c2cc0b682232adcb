// The lock of a peer-to-peer table's start and stop calls. A thread of the
// table itself (a callback) must never wait for it: a stop holding it may be
// waiting for that very thread. Such threads only try it.
#pragma once

#include <mutex>

namespace jwnet::p2p_client {

// Locked unless `table_thread` and another thread holds it (owns_lock() tells).
inline std::unique_lock<std::mutex> LockForControl(std::mutex& mutex, bool table_thread) {
  std::unique_lock lock(mutex, std::defer_lock);
  if (table_thread) {
    (void)lock.try_lock();
  } else {
    lock.lock();
  }
  return lock;
}

}  // namespace jwnet::p2p_client
