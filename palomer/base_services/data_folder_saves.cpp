#include "base_services/data_folder_saves.h"

#include <condition_variable>
#include <deque>
#include <algorithm>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "files/replace_turn.h"

namespace palomer {
namespace {

// Runs a save's work, turning an exception into its failure.
template <typename Call>
bool RunWork(const Call& call, std::string* error) {
  bool saved = false;
  try {
    saved = call(error);
  } catch (const std::exception& e) {
    *error = e.what();
  }
  if (!saved && error->empty()) *error = "the save did not complete";
  return saved;
}

// Of one file, two saves flush side by side at most: the older one being
// overtaken and the newest; a save given beside them waits for a place.
constexpr int kSavesOfAFileAtOnce = 2;

}  // namespace

// An ordered lane: the database's.
struct DataFolderSaves::Lane {
  struct Job {
    Work work;
    std::vector<Done> dones;
    std::string what;
    std::string replaces;
  };
  std::deque<Job> jobs;
  std::condition_variable wake;
  bool running = false;
  std::string running_what;
  std::thread thread;
};

// A group's collected outcome.
struct GroupOutcome {
  std::size_t left = 0;
  bool saved = true;
  std::string error;
  DataFolderSaves::Done done;
};

struct DataFolderSaves::FileJob {
  std::uint64_t number = 0;
  FileWork work;
  std::vector<Done> dones;
  std::unique_ptr<platform::files::ReplaceTurn> turn;
  std::shared_ptr<GroupOutcome> group;  // a member of a change's saves
};

struct DataFolderSaves::FileLane {
  explicit FileLane(const std::string& file) : turns(file) {}
  platform::files::FileTurns turns;
  int running = 0;
  std::optional<FileJob> waiting;
  std::uint64_t posted = 0;  // the newest save given
  std::string newest_what;
  // The newest save that ended, and what it came to.
  std::uint64_t settled = 0;
  bool settled_saved = false;
  std::string settled_error;
  // The dones of saves that ended while a newer one of the file was under
  // way: they get its outcome.
  std::vector<Done> parked;
  std::size_t order = 0;  // when the file was first saved
};

struct DataFolderSaves::Shared {
  struct Result {
    Done done;
    bool saved = false;
    std::string error;
  };
  struct Runner {
    std::thread thread;
    bool ended = false;
  };
  mutable std::mutex mutex;
  std::condition_variable idle;
  std::map<std::string, std::shared_ptr<Lane>> lanes;
  std::map<std::string, std::shared_ptr<FileLane>> files;
  std::list<Runner> runners;
  std::deque<Result> results;
  int under_way = 0;
  bool stopping = false;
  std::function<void()> wake;

  // Under the lock.
  void Push(std::vector<Done>& dones, bool saved, const std::string& error) {
    for (Done& d : dones)
      if (d) results.push_back({std::move(d), saved, error});
    dones.clear();
  }
  // Under the lock: one save ended. The window's thread is asked under the
  // lock, so that it is never asked once the saves are gone: for a
  // result, and when the last save ended.
  void Ended() {
    --under_way;
    if (wake && (!results.empty() || under_way == 0)) wake();
    idle.notify_all();
  }

  void RunLane(const std::shared_ptr<Lane>& lane) {
    std::unique_lock lock(mutex);
    for (;;) {
      lane->wake.wait(lock, [&] { return stopping || !lane->jobs.empty(); });
      if (stopping) return;
      Lane::Job job = std::move(lane->jobs.front());
      lane->jobs.pop_front();
      lane->running = true;
      lane->running_what = job.what;
      lock.unlock();
      std::string error;
      const bool saved = RunWork([&](std::string* e) { return job.work && job.work(e); }, &error);
      lock.lock();
      lane->running = false;
      lane->running_what.clear();
      Push(job.dones, saved, error);
      Ended();
    }
  }

  // Under the lock: starts `job` of `lane` on a thread of its own.
  void Start(const std::shared_ptr<Shared>& self, const std::shared_ptr<FileLane>& lane, FileJob job) {
    // Threads of saves that ended are joined as new ones start.
    for (auto it = runners.begin(); it != runners.end();) {
      if (!it->ended || !it->thread.joinable()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = runners.erase(it);
    }
    ++lane->running;
    runners.emplace_back();
    Runner* runner = &runners.back();
    runner->thread = std::thread(
        [self, lane, runner, job = std::make_shared<FileJob>(std::move(job))] { self->RunFile(self, lane, *job, runner); });
  }

  void RunFile(const std::shared_ptr<Shared>& self, const std::shared_ptr<FileLane>& lane, FileJob& job,
               Runner* runner) {
    std::string error;
    const bool saved = RunWork([&](std::string* e) { return job.work && job.work(*job.turn, e); }, &error);
    // The other saves of its change go on (or give up) once it ended; a
    // change that gave up is told why, in the words of its first failure.
    job.turn->Ended(saved, error);
    if (!saved && job.group) {
      const std::string why = job.turn->GroupFailure();
      if (!why.empty()) error = why;
    }
    job.turn.reset();
    const std::lock_guard lock(mutex);
    --lane->running;
    Settle(*lane, job, saved, error);
    if (lane->waiting && lane->running < kSavesOfAFileAtOnce && !stopping) {
      FileJob next = std::move(*lane->waiting);
      lane->waiting.reset();
      Start(self, lane, std::move(next));
    }
    runner->ended = true;
    Ended();
  }

  // Under the lock: hands `job`'s outcome on, as the newest save's.
  void Settle(FileLane& lane, FileJob& job, bool saved, const std::string& error) {
    if (job.group) {
      GroupOutcome& g = *job.group;
      if (!saved && g.saved) {
        g.saved = false;
        g.error = error;
      }
      if (--g.left == 0 && g.done) results.push_back({std::move(g.done), g.saved, g.error});
    }
    if (job.number >= lane.posted) {
      lane.settled = job.number;
      lane.settled_saved = saved;
      lane.settled_error = error;
      Push(lane.parked, saved, error);
      Push(job.dones, saved, error);
    } else if (lane.settled > job.number) {
      Push(job.dones, lane.settled_saved, lane.settled_error);
    } else {
      for (Done& d : job.dones) lane.parked.push_back(std::move(d));
    }
  }
};

DataFolderSaves::DataFolderSaves(std::function<void()> wake) : shared_(std::make_shared<Shared>()) {
  shared_->wake = std::move(wake);
}

DataFolderSaves::~DataFolderSaves() {
  std::map<std::string, std::shared_ptr<Lane>> lanes;
  std::list<Shared::Runner> runners;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake = nullptr;
    lanes = shared_->lanes;
    for (auto& [name, lane] : lanes) lane->wake.notify_all();
    for (auto& [name, file] : shared_->files) file->waiting.reset();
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
  // No runner starts another now. Those still flushing hold the shared
  // part (and their place in its list) until they end.
  std::unique_lock lock(shared_->mutex);
  for (Shared::Runner& r : shared_->runners) {
    if (!r.thread.joinable()) continue;
    if (r.ended) {
      lock.unlock();
      r.thread.join();
      lock.lock();
    } else {
      r.thread.detach();
    }
  }
}

void DataFolderSaves::SetBusyHook(std::function<void(bool busy)> busy) { busy_ = std::move(busy); }

void DataFolderSaves::NoteBusy() {
  if (busy_ && !told_busy_) {
    told_busy_ = true;
    busy_(true);
  }
}

void DataFolderSaves::Post(const std::string& lane_name, Work work, Done done, std::string what,
                           std::string replaces) {
  NoteBusy();
  const std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;
  std::shared_ptr<Lane>& lane = shared_->lanes[lane_name];
  if (!lane) {
    lane = std::make_shared<Lane>();
    lane->thread = std::thread([shared = shared_, lane = lane] { shared->RunLane(lane); });
  }
  if (!replaces.empty()) {
    for (Lane::Job& waiting : lane->jobs) {
      if (waiting.replaces != replaces) continue;
      waiting.work = std::move(work);
      waiting.what = std::move(what);
      if (done) waiting.dones.push_back(std::move(done));
      return;
    }
  }
  Lane::Job job{std::move(work), {}, std::move(what), std::move(replaces)};
  if (done) job.dones.push_back(std::move(done));
  lane->jobs.push_back(std::move(job));
  ++shared_->under_way;
  lane->wake.notify_one();
}

void DataFolderSaves::PostFile(FileSave save, Done done) {
  NoteBusy();
  const std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;
  std::shared_ptr<FileLane>& lane = shared_->files[save.file];
  if (!lane) {
    lane = std::make_shared<FileLane>(save.file);
    lane->order = shared_->files.size();
  }
  FileJob job;
  job.number = ++lane->posted;
  job.work = std::move(save.work);
  lane->newest_what = std::move(save.what);
  if (done) job.dones.push_back(std::move(done));
  if (lane->running < kSavesOfAFileAtOnce) {
    job.turn = lane->turns.Take();
    ++shared_->under_way;
    shared_->Start(shared_, lane, std::move(job));
    return;
  }
  // Two of the file flush: this one waits for a place, in place of one
  // that waited before it.
  if (lane->waiting) {
    for (Done& d : lane->waiting->dones) job.dones.push_back(std::move(d));
  } else {
    ++shared_->under_way;
  }
  job.turn = lane->turns.Take();
  lane->waiting = std::move(job);
}

void DataFolderSaves::PostTogether(std::vector<FileSave> saves, Done done) {
  if (saves.empty()) {
    if (done) done(true, std::string());
    return;
  }
  NoteBusy();
  const std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;
  auto turns = std::make_shared<platform::files::TurnGroup>(saves.size());
  auto outcome = std::make_shared<GroupOutcome>();
  outcome->left = saves.size();
  outcome->done = std::move(done);
  for (std::size_t i = 0; i < saves.size(); ++i) {
    std::shared_ptr<FileLane>& lane = shared_->files[saves[i].file];
    if (!lane) {
      lane = std::make_shared<FileLane>(saves[i].file);
      lane->order = shared_->files.size();
    }
    FileJob job;
    job.number = ++lane->posted;
    job.work = std::move(saves[i].work);
    lane->newest_what = std::move(saves[i].what);
    job.group = outcome;
    // Members never wait for a place: each waits for the others at its
    // rename.
    job.turn = lane->turns.Take(turns, i);
    ++shared_->under_way;
    shared_->Start(shared_, lane, std::move(job));
  }
}

bool DataFolderSaves::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_until(lock, deadline, [&] { return shared_->under_way == 0; });
}

bool DataFolderSaves::UnderWay() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->under_way > 0;
}

std::vector<DataFolderSaves::UnderWaySave> DataFolderSaves::StillUnderWay() const {
  const std::lock_guard lock(shared_->mutex);
  std::vector<std::pair<std::size_t, UnderWaySave>> files;
  for (const auto& [name, lane] : shared_->files)
    if (lane->settled < lane->posted && !lane->newest_what.empty())
      files.push_back({lane->order, {name, lane->newest_what}});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UnderWaySave> out;
  for (auto& f : files) out.push_back(std::move(f.second));
  for (const auto& [name, lane] : shared_->lanes) {
    if (lane->running && !lane->running_what.empty()) out.push_back({name, lane->running_what});
    for (const Lane::Job& job : lane->jobs)
      if (!job.what.empty()) out.push_back({name, job.what});
  }
  return out;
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

void SaveFileInDataFolder(DataFolderSaves* saves, DataFolderSaves::FileSave save, DataFolderSaves::Done done) {
  if (saves) {
    saves->PostFile(std::move(save), std::move(done));
    return;
  }
  platform::files::FileTurns turns(save.file);
  std::string error;
  const bool saved = save.work && save.work(*turns.Take(), &error);
  if (done) done(saved, error);
}

void SaveTogetherInDataFolder(DataFolderSaves* saves, std::vector<DataFolderSaves::FileSave> files,
                              DataFolderSaves::Done done) {
  if (saves) {
    saves->PostTogether(std::move(files), std::move(done));
    return;
  }
  std::string error;
  bool saved = true;
  for (DataFolderSaves::FileSave& f : files) {
    platform::files::FileTurns turns(f.file);
    if (!(saved = f.work && f.work(*turns.Take(), &error))) break;
  }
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
