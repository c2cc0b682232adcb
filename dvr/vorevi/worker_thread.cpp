/*
 * Runs one named thread at a time that can be started again after it ends. Stopping is
 * cooperative: RequestStop sets a flag and wakes a Pause, the body is expected to return, and Join
 * waits for it. A thread-local records which device the current worker serves.
 */
#include "vorevi/worker_thread.h"

#include <pthread.h>

#include <future>
#include <system_error>

namespace vorevi {
namespace {

thread_local QZ_DVR_NET_HANDLE tls_worker_device = nullptr;

}  // namespace

QZ_DVR_NET_HANDLE CurrentWorkerDevice() { return tls_worker_device; }

bool WorkerThread::Start(const char* name, QZ_DVR_NET_HANDLE device,
                         std::function<void()> body) {
  // Checked before the lock: a worker starting itself would otherwise wait for a Join that is
  // waiting for it.
  if (OnThisThread()) return false;
  std::lock_guard<std::mutex> guard(thread_lock_);
  if (running()) return false;
  // A body that has returned leaves its thread joinable, and assigning over a joinable std::thread
  // terminates the process.
  if (thread_.joinable()) thread_.join();
  stop_.store(false, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  try {
    thread_ = std::thread([this, name, device, body = std::move(body),
                           ready = std::move(ready)]() mutable {
      ::pthread_setname_np(::pthread_self(), name);
      tls_worker_device = device;
      id_.store(std::this_thread::get_id(), std::memory_order_release);
      ready.set_value();
      try {
        body();
      } catch (...) {
        // Out of memory inside a worker ends it, never the process.
      }
      tls_worker_device = nullptr;
      running_.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    running_.store(false, std::memory_order_release);
    return false;
  }
  // Once Start returns, the thread id is stored, so OnThisThread can be relied on.
  started.wait();
  return true;
}

void WorkerThread::RequestStop() {
  {
    // Without the lock, a stop set between Pause's test and its sleep would miss its wake-up.
    std::lock_guard<std::mutex> guard(pause_lock_);
    stop_.store(true, std::memory_order_release);
  }
  pause_.notify_all();
}

bool WorkerThread::Pause(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(pause_lock_);
  // True when the full wait passed, false when a stop cut it short.
  return !pause_.wait_for(guard, wait, [this] { return stop_.load(std::memory_order_acquire); });
}

void WorkerThread::Join() {
  if (OnThisThread()) return;
  std::lock_guard<std::mutex> guard(thread_lock_);
  if (thread_.joinable()) thread_.join();
}

bool WorkerThread::OnThisThread() const {
  // The running test matters because the system may reuse the id of an ended thread.
  return running() && id_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace vorevi
