/*
 * Runs one thread per key and lets the owner wait for them, with a deadline or without. Each
 * worker sets its `finished` flag under lock_ as its last step; Busy, Start and the joins read
 * that flag to tell a running worker from one that is merely unjoined.
 */
#include "devices/connect_workers.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace palomer::devices {
namespace {

thread_local int t_stop_fd = -1;

}  // namespace

ConnectWorkers::ConnectWorkers() : stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConnectWorkers::~ConnectWorkers() {
  // Stop comes first so the joins need not sit out a lookup; the descriptor closes last because
  // workers hold its number.
  Stop();
  JoinAll();
  if (stop_fd_ >= 0) close(stop_fd_);
}

int ConnectWorkers::StopFdOfThisThread() { return t_stop_fd; }

void ConnectWorkers::Stop() {
  if (stop_fd_ < 0) return;
  // Nothing here reads the counter back, so the descriptor stays readable for later workers too.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stop_fd_, &one, sizeof(one));
}

void ConnectWorkers::JoinAll() {
  // The list is swapped out and joined without lock_, which a worker needs in order to finish;
  // joining under it would deadlock.
  std::list<std::unique_ptr<Worker>> all;
  {
    std::lock_guard<std::mutex> lock(lock_);
    all.swap(workers_);
  }
  for (auto& w : all)
    if (w->thread.joinable()) w->thread.join();
}

bool ConnectWorkers::JoinAllUntil(std::chrono::steady_clock::time_point end) {
  bool none_running = false;
  {
    std::unique_lock<std::mutex> lock(lock_);
    none_running = finished_.wait_until(lock, end, [this] {
      for (const auto& w : workers_)
        if (!w->finished) return false;
      return true;
    });
  }
  // Runs after the block above has released lock_, since JoinFinished takes it again.
  JoinFinished();
  return none_running;
}

void ConnectWorkers::JoinFinished() {
  std::vector<std::unique_ptr<Worker>> done;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if ((*it)->finished) {
        done.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& w : done)
    if (w->thread.joinable()) w->thread.join();
}

bool ConnectWorkers::Busy(int key) const {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& w : workers_)
    if (w->key == key && !w->finished) return true;
  return false;
}

bool ConnectWorkers::AnyBusy() const {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& w : workers_)
    if (!w->finished) return true;
  return false;
}

bool ConnectWorkers::Start(int key, std::function<void()> work) {
  if (!work) return false;
  JoinFinished();
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& w : workers_)
    if (w->key == key && !w->finished) return false;
  auto worker = std::make_unique<Worker>();
  worker->key = key;
  // The Worker lives on the heap, so this pointer stays good when its unique_ptr moves between
  // lists.
  Worker* self = worker.get();
  worker->thread = std::thread([this, self, work = std::move(work)] {
    t_stop_fd = stop_fd_;
    work();
    std::lock_guard<std::mutex> done(lock_);
    self->finished = true;
    finished_.notify_all();
  });
  workers_.push_back(std::move(worker));
  return true;
}

}  // namespace palomer::devices
