// Calls that threads outliving a window (a download's finish) hand to the
// window's thread for as long as the window lives. Copies share the window:
// once it has closed them, a call is dropped instead of being queued to a
// window that is gone; the calls queued before go with the window.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace palomer::playback {

class WindowCalls {
 public:
  explicit WindowCalls(QObject* window);

  // Queues `call` on the window's thread; dropped once closed. Any thread.
  void Post(std::function<void()> call) const;
  // The window ends: no call reaches it from now on. Its own thread.
  void Close() const;

 private:
  struct Target {
    std::mutex mutex;
    QObject* window = nullptr;
  };
  std::shared_ptr<Target> target_;
};

}  // namespace palomer::playback
