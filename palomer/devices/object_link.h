// A way to an object for threads that may outlive it: a library's callbacks
// whose user value it is, an attempt left to end by itself. Each reaches the
// object only under a hold, which it keeps for a short while (never across
// a wait on the network); the owner cuts the link before the object stops
// or goes. Cut() waits for the holds there are, and every later hold finds
// nothing. The link itself is shared: it lives as long as its last holder
// of a pointer to it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace palomer::devices {

template <class T>
class ObjectLink {
 public:
  explicit ObjectLink(T* target) : target_(target) {}
  ObjectLink(const ObjectLink&) = delete;
  ObjectLink& operator=(const ObjectLink&) = delete;

  class Hold {
   public:
    Hold(Hold&& other) noexcept : link_(other.link_), target_(other.target_) {
      other.link_ = nullptr;
      other.target_ = nullptr;
    }
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (target_ != nullptr) link_->Release();
    }
    // Null when the link was cut.
    T* get() const { return target_; }
    T* operator->() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

   private:
    friend class ObjectLink;
    Hold(ObjectLink* link, T* target) : link_(link), target_(target) {}
    ObjectLink* link_;
    T* target_;
  };

  // The object, held until the hold goes; empty once the link is cut.
  Hold Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ == nullptr) return Hold(this, nullptr);
    ++holds_;
    return Hold(this, target_);
  }

  // From now on no hold reaches the object; waits for the holds there are.
  // Never from under a hold of the same link.
  void Cut() {
    std::unique_lock<std::mutex> lock(mutex_);
    target_ = nullptr;
    released_.wait(lock, [this] { return holds_ == 0; });
  }

 private:
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--holds_ == 0) released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  T* target_;
  int holds_ = 0;
};

}  // namespace palomer::devices
