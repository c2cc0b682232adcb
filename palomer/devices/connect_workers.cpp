#include "devices/connect_workers.h"

#include <vector>

namespace palomer::devices {

ConnectWorkers::~ConnectWorkers() { JoinAll(); }

void ConnectWorkers::JoinAll() {
  std::list<std::unique_ptr<Worker>> all;
  {
    std::lock_guard<std::mutex> lock(lock_);
    all.swap(workers_);
  }
  for (auto& w : all)
    if (w->thread.joinable()) w->thread.join();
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

bool ConnectWorkers::Start(int key, std::function<void()> work) {
  if (!work) return false;
  JoinFinished();
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& w : workers_)
    if (w->key == key && !w->finished) return false;
  auto worker = std::make_unique<Worker>();
  worker->key = key;
  Worker* self = worker.get();
  worker->thread = std::thread([this, self, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> done(lock_);
    self->finished = true;
  });
  workers_.push_back(std::move(worker));
  return true;
}

}  // namespace palomer::devices
