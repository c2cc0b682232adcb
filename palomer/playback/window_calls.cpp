#include "playback/window_calls.h"

#include <QMetaObject>
#include <QObject>

namespace palomer::playback {

WindowCalls::WindowCalls(QObject* window) : target_(std::make_shared<Target>()) { target_->window = window; }

void WindowCalls::Post(std::function<void()> call) const {
  // Queued under the lock, so that the window cannot end in the middle.
  std::lock_guard<std::mutex> lock(target_->mutex);
  if (target_->window && call) QMetaObject::invokeMethod(target_->window, std::move(call), Qt::QueuedConnection);
}

void WindowCalls::Close() const {
  std::lock_guard<std::mutex> lock(target_->mutex);
  target_->window = nullptr;
}

}  // namespace palomer::playback
