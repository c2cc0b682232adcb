// The process-wide table of registered video sinks. A handle is an opaque
// number, never a pointer, so a stale or foreign handle is refused rather
// than followed. Unregistering waits for a present in progress on another
// thread, so once it returns the sink is never called again; a sink may
// unregister itself from inside its own call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "display/video_sink.h"

namespace platform::display {

class SinkRegistry {
 public:
  static SinkRegistry& Get();

  // A new handle for `sink`; null for a null sink.
  void* Register(std::shared_ptr<VideoSink> sink);
  // False when the handle names no sink.
  bool Unregister(void* window);
  // The capabilities of the sink a window names; none for an unknown window.
  std::optional<unsigned> Capabilities(void* window) const;
  // False when the window names no sink.
  bool Present(void* window, const Picture& picture);
  void Clear(void* window);

 private:
  struct Entry {
    std::shared_ptr<VideoSink> sink;
    std::mutex call_lock;
    bool removed = false;
    std::atomic<std::thread::id> caller{};
  };
  std::shared_ptr<Entry> Find(void* window) const;
  template <typename Call>
  bool CallSink(void* window, Call&& call);

  mutable std::mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<Entry>> entries_;
  uintptr_t next_ = 0x5100;
};

}  // namespace platform::display
