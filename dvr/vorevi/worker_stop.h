// Stopping a worker thread that reads or writes a connection of its own:
// the connection is aborted (which wakes the worker and keeps it from
// connecting again), the worker is joined, and the connection is closed
// once the worker has ended.
#pragma once

#include <mutex>

#include "vorevi/dev_connection.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

inline void StopConnectionWorker(DevConnection& conn, WorkerThread& worker) {
  // The flag first: a worker woken by the abort sees it was asked to stop.
  worker.RequestStop();
  conn.Abort();
  worker.Join();
  // Called from the worker's own callback, the worker still runs: its
  // connection is closed by the next start.
  if (!worker.running()) conn.Close();
}

// The same for a worker whose callbacks may call back into its owner:
// `guard` (the owner's lock) is released while the worker is joined.
inline void StopConnectionWorker(std::unique_lock<std::mutex>& guard, DevConnection& conn,
                                 WorkerThread& worker) {
  worker.RequestStop();
  conn.Abort();
  guard.unlock();
  worker.Join();
  guard.lock();
  if (!worker.running()) conn.Close();
}

}  // namespace vorevi
