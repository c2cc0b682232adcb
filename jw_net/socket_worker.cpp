#include "socket_worker.h"

#include <sys/socket.h>

#include <system_error>

namespace jwnet {

bool SocketWorker::IsWorkerThread() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void SocketWorker::Join() {
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    t = std::move(thread_);
  }
  t.join();
}

bool SocketWorker::Start(Socket conn, Body body, Done done) {
  {
    // Started from the end call of the previous run: that thread touches
    // nothing of ours once its end call returns, so it may run out alone.
    std::lock_guard lock(mutex_);
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  }
  Join();
  std::lock_guard lock(mutex_);
  fd_ = conn.get();
  running_ = true;
  try {
    thread_ =
        std::thread([this, s = std::move(conn), body = std::move(body), done = std::move(done)]() mutable {
          body(s.get(), running_);
          {
            std::lock_guard inner(mutex_);
            fd_ = -1;
          }
          s.Close();
          // Idle before the end call, so that it may start the next run.
          const bool stopped = !running_.exchange(false);
          done(stopped);
        });
  } catch (const std::system_error&) {
    fd_ = -1;
    running_ = false;
    return false;
  }
  return true;
}

void SocketWorker::RequestStop() {
  std::lock_guard lock(mutex_);
  running_ = false;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace jwnet
