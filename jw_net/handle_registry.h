// The handles the library has given out and not yet taken back, so that an
// export can tell a live handle from NULL, a stale or a foreign pointer.
#pragma once

#include <mutex>
#include <unordered_set>

namespace jwnet {

class HandleRegistry {
 public:
  void Add(const void* handle) {
    std::lock_guard lock(mutex_);
    handles_.insert(handle);
  }
  // False when the handle was not registered.
  bool Remove(const void* handle) {
    std::lock_guard lock(mutex_);
    return handles_.erase(handle) > 0;
  }
  bool Contains(const void* handle) const {
    if (handle == nullptr) return false;
    std::lock_guard lock(mutex_);
    return handles_.count(handle) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const void*> handles_;
};

}  // namespace jwnet
