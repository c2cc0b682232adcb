// A worker thread that owns one connection to the device (a download, a
// playback or a snapshot). Stop() marks it stopped, wakes it with
// shutdown() and joins it; the worker closes its own socket, so no thread
// ever closes a socket another one is blocked on.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "socket_io.h"

namespace jwnet {

class SocketWorker {
 public:
  // body(fd, running): the work; `running` turns false when stopped.
  // done(stopped): runs after the socket is closed, the last thing the
  // worker does.
  using Body = std::function<void(int fd, const std::atomic<bool>& running)>;
  using Done = std::function<void(bool stopped)>;

  SocketWorker() = default;
  ~SocketWorker() { Stop(); }
  SocketWorker(const SocketWorker&) = delete;
  SocketWorker& operator=(const SocketWorker&) = delete;

  // Starts the worker on `conn` (joining a finished one first). False when
  // the thread cannot be started; the connection is then closed. Also
  // allowed from the previous run's end call.
  bool Start(Socket conn, Body body, Done done);
  // True from Start until the worker's data has ended (just before its end
  // call) or it was told to stop.
  bool running() const { return running_.load(); }
  // Marks the worker stopped and wakes it from its socket waits.
  void RequestStop();
  // Waits for the worker to end. From the worker itself (inside a
  // callback) it returns at once; a later Start or Join joins it.
  void Join();
  void Stop() {
    RequestStop();
    Join();
  }
  bool IsWorkerThread() const;

 private:
  mutable std::mutex mutex_;  // guards fd_ and thread_
  int fd_ = -1;               // the worker's socket while it is open
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace jwnet
