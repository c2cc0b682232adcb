#include "viruzudo/deferred_release.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <deque>
#include <mutex>
#include <thread>

namespace viruzudo {
namespace {

class ReleaseWorker {
 public:
  static constexpr const char* kThreadName = "vz-release";
  // How long the process's exit waits for the players handed over.
  static constexpr std::chrono::milliseconds kExitWait{500};

  static ReleaseWorker& Get() {
    // Never destroyed: a decoder closed while the process exits is still
    // handed over to it. At exit the players handed over until then are
    // still released for up to kExitWait, so that their threads end (and
    // free what they keep per thread) before the process does; a player
    // slower to end (a loaded machine, many windows) is left to the
    // process's end, which no exit waits for. What a player still reaches
    // then is never torn down: it calls nothing of the program any more,
    // and the worker and the sinks' registry live to the end.
    static ReleaseWorker& worker = [] {
      auto* made = new ReleaseWorker;
      std::atexit([] { Get().WaitIdle(kExitWait); });
      return std::ref(*made);
    }();
    return worker;
  }

  void Add(std::unique_ptr<ChannelPlayerInput> player) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    players_.push_back(std::move(player));
    ++added_;
    changed_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return released_ == added_; });
  }
  void WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, limit, [this] { return released_ == added_; });
  }

 private:
  void Run() {
    // One worker for the whole process, started by the first release.
    ::pthread_setname_np(::pthread_self(), kThreadName);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return !players_.empty(); });
      auto player = std::move(players_.front());
      players_.pop_front();
      guard.unlock();
      player->Stop();  // waits for a thread still ending; nothing for one already joined
      player.reset();
      guard.lock();
      ++released_;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<ChannelPlayerInput>> players_;
  std::thread thread_;
  long added_ = 0, released_ = 0;
};

}  // namespace

void ReleasePlayer(std::unique_ptr<ChannelPlayerInput> player) {
  if (!player) return;
  // The player stops calling into the program and falls silent before this
  // returns; the worker waits for its thread and frees it.
  player->RequestStop();
  ReleaseWorker::Get().Add(std::move(player));
}

void WaitForDeferredReleases() { ReleaseWorker::Get().WaitIdle(); }

}  // namespace viruzudo
