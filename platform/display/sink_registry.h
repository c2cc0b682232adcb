// The process-wide table of registered video sinks. A handle is an opaque
// number, never a pointer, so a stale or foreign handle is refused rather
// than followed. Unregistering waits for a present in progress on another
// thread, so once it returns the sink is never called again; a sink may
// unregister itself from inside its own call.
//
// Whoever presents to a window may watch it: when the sink wants its last
// picture again (its window was resized or shown again), the watcher is told,
// so a paused player need not present again and again on the chance.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

  // Watching: a token (0 for an unknown window); `wanted` replaces an earlier
  // watcher and is called on the thread that asks for the picture.
  uint64_t Watch(void* window, std::function<void()> wanted);
  // Stops the watch of `token` (a later watcher's stays); once this returns
  // its `wanted` is not running and never runs again.
  void Unwatch(void* window, uint64_t token);
  // The sink wants its last picture again: false when nobody watches.
  bool WantPictureAgain(void* window);

 private:
  struct Entry {
    std::shared_ptr<VideoSink> sink;
    std::mutex call_lock;
    bool removed = false;
    std::atomic<std::thread::id> caller{};
    std::mutex watch_lock;
    std::function<void()> wanted;
    uint64_t watch_token = 0;
  };
  std::shared_ptr<Entry> Find(void* window) const;
  template <typename Call>
  bool CallSink(void* window, Call&& call);

  mutable std::mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<Entry>> entries_;
  uintptr_t next_ = 0x5100;
  std::atomic<uint64_t> next_token_{1};
};

}  // namespace platform::display
