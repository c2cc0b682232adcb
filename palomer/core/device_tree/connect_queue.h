// ConnectQueue: connects device entries side by side, each on its device's
// connect worker, in the order given and a few starting at once. An
// attempt that has not ended after a moment (a device that does not answer
// keeps it for its whole time limit) no longer holds back the next, so a
// device that does not answer delays the others by a moment at most. Each
// entry is handed on as soon as its device answers; one that cannot be
// connected is told once in the notice list. Window's thread only.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QEventLoop;

namespace palomer {

class EntryConnect;
class SessionConnector;
struct _devInfo;

class ConnectQueue {
 public:
  // Attempts started at once, and the moment after which one under way no
  // longer counts against them.
  static constexpr int kAtOnce = 8;
  static constexpr int kMomentMs = 500;

  struct Calls {
    // The entry of a device as the lists are now, or null when nothing
    // waits for it any more: it is then not connected.
    std::function<_devInfo*(int device_id)> entry;
    // The entry of the device has its session (it had one already, or its
    // connect has just given it one).
    std::function<void(int device_id)> connected;
  };

  // `moment_ms`: how long an attempt counts against kAtOnce.
  ConnectQueue(SessionConnector& sessions, Calls calls, int moment_ms = kMomentMs);
  // Abandons the connects under way (SessionConnector's EntryConnect).
  ~ConnectQueue();
  ConnectQueue(const ConnectQueue&) = delete;
  ConnectQueue& operator=(const ConnectQueue&) = delete;

  // Connects the devices, handling events until each has its session or
  // could not be connected. False when Stop ended it first.
  bool Run(const std::vector<int>& device_ids);
  // Ends Run at once (also from an event Run handles): no further device
  // is connected, and the connects under way are left to end by
  // themselves, a session they make ended.
  void Stop();

 private:
  struct UnderWay {
    std::unique_ptr<EntryConnect> connect;
    bool counts = true;  // started less than a moment ago
  };
  // Starts the next devices while fewer than kAtOnce count; ends Run's
  // wait when nothing is left.
  void StartNext();
  void Ended(int device_id, bool connected);
  void MomentPassed(int device_id);
  int Counting() const;

  SessionConnector& sessions_;
  Calls calls_;
  int moment_ms_;
  std::deque<int> waiting_;
  std::map<int, UnderWay> under_way_;  // by device identifier
  bool stopped_ = false;
  QEventLoop* loop_ = nullptr;
  QObject timers_;  // the moments' timers end with the queue
};

}  // namespace palomer
