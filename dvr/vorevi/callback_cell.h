// A callback and its user value, set by the caller's thread and read by a
// library thread for each call: a change applies from the next call on.
#pragma once

#include <mutex>

namespace vorevi {

template <class Fn>
class CallbackCell {
 public:
  struct Pair {
    Fn fn = nullptr;
    void* user = nullptr;
  };

  void Set(Fn fn, void* user) {
    std::lock_guard<std::mutex> guard(lock_);
    pair_ = {fn, user};
  }
  Pair Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pair_;
  }

 private:
  mutable std::mutex lock_;
  Pair pair_;
};

}  // namespace vorevi
