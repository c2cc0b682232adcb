/*
 * Run holds the caller in a nested event loop while the attempts report back through callbacks on
 * the same thread. An identifier moves from waiting_ to under_way_ and leaves it when its attempt
 * ends. Both Ended and MomentPassed call StartNext again, which fills the freed places and quits
 * the loop once both containers are empty. stopped_ is never set back, so a stopped queue refuses
 * later runs.
 */
#include "core/device_tree/connect_queue.h"

#include <QEventLoop>
#include <QTimer>

#include "core/device_tree/device_records.h"
#include "core/device_tree/session_connector.h"

namespace palomer {

ConnectQueue::ConnectQueue(SessionConnector& sessions, Calls calls, int moment_ms)
    : sessions_(sessions), calls_(std::move(calls)), moment_ms_(moment_ms) {}

ConnectQueue::~ConnectQueue() = default;

bool ConnectQueue::Run(const std::vector<int>& device_ids) {
  if (stopped_) return false;
  for (const int id : device_ids) {
    bool twice = false;
    for (const int w : waiting_) twice = twice || w == id;
    if (!twice) waiting_.push_back(id);
  }
  StartNext();
  // loop_ is still null during the first StartNext, which therefore cannot quit anything; entering
  // the loop with nothing left would wait for an end that never comes.
  if (!waiting_.empty() || !under_way_.empty()) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  return !stopped_;
}

void ConnectQueue::Stop() {
  stopped_ = true;
  waiting_.clear();
  under_way_.clear();
  if (loop_) loop_->quit();
}

int ConnectQueue::Counting() const {
  int n = 0;
  for (const auto& [id, attempt] : under_way_) n += attempt.counts ? 1 : 0;
  return n;
}

void ConnectQueue::StartNext() {
  while (!stopped_ && !waiting_.empty() && Counting() < kAtOnce) {
    const int id = waiting_.front();
    waiting_.pop_front();
    _devInfo* device = calls_.entry ? calls_.entry(id) : nullptr;
    if (!device || under_way_.count(id)) continue;
    if (device->session) {
      if (calls_.connected) calls_.connected(id);
      continue;
    }
    std::unique_ptr<EntryConnect> connect =
        sessions_.BeginConnectDeviceEntry(device, [this, id](bool connected) { Ended(id, connected); });
    // Not started: an earlier connect of the device tells how it ends.
    if (!connect) continue;
    under_way_[id] = UnderWay{std::move(connect), true};
    QTimer::singleShot(moment_ms_, &timers_, [this, id] { MomentPassed(id); });
  }
  if (loop_ && (stopped_ || (waiting_.empty() && under_way_.empty()))) loop_->quit();
}

void ConnectQueue::Ended(int device_id, bool connected) {
  under_way_.erase(device_id);
  if (connected && !stopped_ && calls_.connected) calls_.connected(device_id);
  StartNext();
}

// With eight silent devices the ninth waits until the first moment passes: Counting falls from 8
// to 7 and StartNext takes it, while the silent attempt stays in under_way_.
void ConnectQueue::MomentPassed(int device_id) {
  const auto it = under_way_.find(device_id);
  if (it == under_way_.end() || !it->second.counts) return;
  it->second.counts = false;
  StartNext();
}

}  // namespace palomer
