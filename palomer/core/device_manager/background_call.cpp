#include "core/device_manager/background_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include "devices/connect_workers.h"

namespace palomer {

// Touched on the user-interface thread only: the workers reach it through
// queued calls.
struct BackgroundCall::Shared {
  QEventLoop* loop = nullptr;
  int pending = 0;
  bool cancelled = false;
};

BackgroundCall::~BackgroundCall() { Cancel(); }

BackgroundCall::Result BackgroundCall::Run(devices::ConnectWorkers& workers, int key, std::function<void()> work) {
  std::vector<Job> jobs;
  jobs.emplace_back(key, std::move(work));
  return Run(workers, std::move(jobs));
}

BackgroundCall::Result BackgroundCall::Run(devices::ConnectWorkers& workers, std::vector<Job> jobs) {
  for (const Job& job : jobs)
    if (workers.Busy(job.first)) return Result::kBusy;
  auto shared = std::make_shared<Shared>();
  QObject* context = QCoreApplication::instance();
  for (Job& job : jobs) {
    auto work = std::move(job.second);
    const bool started = workers.Start(job.first, [work = std::move(work), shared, context] {
      if (work) work();
      auto ended = [shared] {
        --shared->pending;
        if (shared->pending == 0 && shared->loop) shared->loop->quit();
      };
      if (context) QMetaObject::invokeMethod(context, ended, Qt::QueuedConnection);
    });
    if (started) ++shared->pending;
  }
  if (shared->pending == 0) return Result::kDone;
  QEventLoop loop;
  shared->loop = &loop;
  shared_ = shared;
  loop.exec();
  shared->loop = nullptr;
  shared_.reset();
  return shared->cancelled ? Result::kCancelled : Result::kDone;
}

void BackgroundCall::Cancel() {
  if (!shared_) return;
  shared_->cancelled = true;
  if (shared_->loop) shared_->loop->quit();
}


}  // namespace palomer
