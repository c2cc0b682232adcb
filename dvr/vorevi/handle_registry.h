// The library's live handles. A handle is an opaque token, never a pointer
// the library dereferences: a token that was never issued or whose object
// was removed finds nothing, and tokens are not reused while the library is
// loaded. Lookups hand out shared ownership, so an object stays alive until
// every call that found it has returned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vorevi {

template <class T>
class HandleRegistry {
 public:
  // `first` sets the token range, so that two registries never issue the
  // same token.
  explicit HandleRegistry(std::uintptr_t first = 0x10000) : next_(first) {}

  // A fresh token, for an object that needs to know its handle before it is
  // added.
  void* NewToken() {
    std::lock_guard<std::mutex> guard(lock_);
    next_ += kStep;
    return reinterpret_cast<void*>(next_);
  }
  void Add(void* token, std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> guard(lock_);
    objects_[reinterpret_cast<std::uintptr_t>(token)] = std::move(object);
  }
  std::shared_ptr<T> Find(const void* token) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(token));
    return it == objects_.end() ? nullptr : it->second;
  }
  // Removes and returns the object (nullptr when unknown).
  std::shared_ptr<T> Remove(const void* token) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(reinterpret_cast<std::uintptr_t>(token));
    if (it == objects_.end()) return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
  }
  // Whether any object satisfies `pred` (called under the registry's lock).
  template <class Pred>
  bool Any(Pred&& pred) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [token, object] : objects_)
      if (pred(*object)) return true;
    return false;
  }

 private:
  // Tokens look like aligned addresses in a range no allocation uses.
  static constexpr std::uintptr_t kStep = 16;
  mutable std::mutex lock_;
  std::uintptr_t next_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<T>> objects_;
};

}  // namespace vorevi
