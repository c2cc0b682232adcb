#include "base_services/data_folder_saves.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace palomer {

struct DataFolderSaves::Lane {
  struct Job {
    Work work;
    Done done;
  };
  std::deque<Job> jobs;
  std::condition_variable wake;
  bool running = false;
  std::thread thread;
};

struct DataFolderSaves::Shared {
  struct Result {
    Done done;
    bool saved = false;
    std::string error;
  };
  std::mutex mutex;
  std::condition_variable idle;
  std::map<std::string, std::shared_ptr<Lane>> lanes;
  std::deque<Result> results;
  int under_way = 0;
  bool stopping = false;
  std::function<void()> wake;

  void Run(const std::shared_ptr<Lane>& lane) {
    std::unique_lock lock(mutex);
    for (;;) {
      lane->wake.wait(lock, [&] { return stopping || !lane->jobs.empty(); });
      if (stopping) return;
      Lane::Job job = std::move(lane->jobs.front());
      lane->jobs.pop_front();
      lane->running = true;
      lock.unlock();
      Result result;
      result.done = std::move(job.done);
      try {
        result.saved = job.work && job.work(&result.error);
      } catch (const std::exception& e) {
        result.error = e.what();
      }
      if (!result.saved && result.error.empty()) result.error = "the save did not complete";
      lock.lock();
      lane->running = false;
      if (result.done) results.push_back(std::move(result));
      --under_way;
      // The window's thread is asked under the lock, so that it is never
      // asked once the saves are gone: for a result, and when the last
      // save ended.
      if (wake && (!results.empty() || under_way == 0)) wake();
      idle.notify_all();
    }
  }
};

DataFolderSaves::DataFolderSaves(std::function<void()> wake) : shared_(std::make_shared<Shared>()) {
  shared_->wake = std::move(wake);
}

DataFolderSaves::~DataFolderSaves() {
  std::map<std::string, std::shared_ptr<Lane>> lanes;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake = nullptr;
    lanes = shared_->lanes;
    for (auto& [name, lane] : lanes) lane->wake.notify_all();
  }
  for (auto& [name, lane] : lanes) {
    bool running = false;
    {
      const std::lock_guard lock(shared_->mutex);
      running = lane->running;
    }
    // A save still flushing is not waited for: its thread holds what it
    // uses and ends by itself.
    if (running)
      lane->thread.detach();
    else
      lane->thread.join();
  }
}

void DataFolderSaves::SetBusyHook(std::function<void(bool busy)> busy) { busy_ = std::move(busy); }

void DataFolderSaves::Post(const std::string& lane_name, Work work, Done done) {
  if (busy_ && !told_busy_) {
    told_busy_ = true;
    busy_(true);
  }
  const std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;
  std::shared_ptr<Lane>& lane = shared_->lanes[lane_name];
  if (!lane) {
    lane = std::make_shared<Lane>();
    lane->thread = std::thread([shared = shared_, lane = lane] { shared->Run(lane); });
  }
  lane->jobs.push_back({std::move(work), std::move(done)});
  ++shared_->under_way;
  lane->wake.notify_one();
}

bool DataFolderSaves::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_until(lock, deadline, [&] { return shared_->under_way == 0; });
}

bool DataFolderSaves::UnderWay() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->under_way > 0;
}

void SaveInDataFolder(DataFolderSaves* saves, const std::string& lane, DataFolderSaves::Work work,
                      DataFolderSaves::Done done) {
  if (saves) {
    saves->Post(lane, std::move(work), std::move(done));
    return;
  }
  std::string error;
  const bool saved = work && work(&error);
  if (done) done(saved, error);
}

bool DataFolderSaves::FinishUntil(Clock::time_point deadline) {
  for (;;) {
    const bool ended = WaitUntil(deadline);
    DeliverResults();
    if (!ended) return false;
    if (!UnderWay()) return true;
  }
}

void DataFolderSaves::DeliverResults() {
  for (;;) {
    Shared::Result result;
    bool idle = false;
    {
      const std::lock_guard lock(shared_->mutex);
      if (shared_->results.empty()) {
        idle = shared_->under_way == 0;
      } else {
        result = std::move(shared_->results.front());
        shared_->results.pop_front();
      }
    }
    if (!result.done) {
      if (idle && told_busy_ && busy_) {
        told_busy_ = false;
        busy_(false);
      }
      return;
    }
    result.done(result.saved, result.error);
  }
}

}  // namespace palomer
