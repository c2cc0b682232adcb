// Where a long task of a device (disk format, firmware upgrade) reports its
// progress and outcome: the callback the caller registered, if any. Reports
// stop once the task is asked to stop.
#pragma once

#include "XJ_VorEvi.h"
#include "vorevi/callback_cell.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class ProgressSink {
 public:
  void Set(QZ_DVR_NET_PROGRESS_CALLBACK callback, void* user) { callback_.Set(callback, user); }
  // Reports (code, value) unless `worker` is stopping.
  void Report(const WorkerThread& worker, int code, int value) const {
    if (worker.stop_requested()) return;
    const auto cb = callback_.Get();
    if (cb.fn != nullptr) CallOut([&] { cb.fn(cb.user, code, value); });
  }

 private:
  CallbackCell<QZ_DVR_NET_PROGRESS_CALLBACK> callback_;
};

}  // namespace vorevi
