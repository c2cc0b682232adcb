// A table of the handles the library gave out: a handle it did not give
// out (or one already closed) is refused rather than followed, and a handle
// closed while another thread is inside a call lives until that call returns.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace viruzudo {

template <typename T>
class HandleTable {
 public:
  void* Add(std::shared_ptr<T> object) {
    void* key = object.get();
    std::lock_guard<std::mutex> guard(lock_);
    objects_[key] = std::move(object);
    return key;
  }
  std::shared_ptr<T> Find(void* handle) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  // Takes the handle out of the table; the caller releases it.
  std::shared_ptr<T> Remove(void* handle) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    auto taken = std::move(it->second);
    objects_.erase(it);
    return taken;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<void*, std::shared_ptr<T>> objects_;
};

}  // namespace viruzudo
