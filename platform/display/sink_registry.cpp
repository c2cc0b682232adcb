#include "display/sink_registry.h"

namespace platform::display {

// The table lives as long as the process: a player thread still ending while
// the program exits (its release runs on a worker of its own) must never look
// up a sink in a table the exit has already destroyed.
SinkRegistry& SinkRegistry::Get() {
  static SinkRegistry* const registry = new SinkRegistry;
  return *registry;
}

void* SinkRegistry::Register(std::shared_ptr<VideoSink> sink) {
  if (!sink) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->sink = std::move(sink);
  std::lock_guard<std::mutex> lock(lock_);
  const uintptr_t id = next_++;
  entries_[id] = std::move(entry);
  return reinterpret_cast<void*>(id);
}

bool SinkRegistry::Unregister(void* window) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = entries_.find(reinterpret_cast<uintptr_t>(window));
    if (it == entries_.end()) return false;
    entry = std::move(it->second);
    entries_.erase(it);
  }
  {
    // No watcher is told about a sink that is gone.
    std::lock_guard<std::mutex> watch(entry->watch_lock);
    entry->wanted = nullptr;
    entry->watch_token = 0;
  }
  if (entry->caller.load() == std::this_thread::get_id()) {
    // From inside the sink's own call: that call finishes, no other follows.
    entry->removed = true;
    return true;
  }
  std::lock_guard<std::mutex> call(entry->call_lock);
  entry->removed = true;
  return true;
}

std::shared_ptr<SinkRegistry::Entry> SinkRegistry::Find(void* window) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = entries_.find(reinterpret_cast<uintptr_t>(window));
  return it == entries_.end() ? nullptr : it->second;
}

std::optional<unsigned> SinkRegistry::Capabilities(void* window) const {
  const auto entry = Find(window);
  if (!entry) return std::nullopt;
  return entry->sink->Capabilities();
}

template <typename Call>
bool SinkRegistry::CallSink(void* window, Call&& call) {
  const auto entry = Find(window);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->call_lock);
  if (entry->removed) return false;
  entry->caller = std::this_thread::get_id();
  call(*entry->sink);
  entry->caller = std::thread::id{};
  return true;
}

bool SinkRegistry::Present(void* window, const Picture& picture) {
  return CallSink(window, [&](VideoSink& sink) { sink.Present(picture); });
}

void SinkRegistry::Clear(void* window) {
  CallSink(window, [](VideoSink& sink) { sink.Clear(); });
}

uint64_t SinkRegistry::Watch(void* window, std::function<void()> wanted) {
  const auto entry = Find(window);
  if (!entry || !wanted) return 0;
  const uint64_t token = next_token_.fetch_add(1);
  std::lock_guard<std::mutex> lock(entry->watch_lock);
  entry->wanted = std::move(wanted);
  entry->watch_token = token;
  return token;
}

void SinkRegistry::Unwatch(void* window, uint64_t token) {
  const auto entry = Find(window);
  if (!entry || token == 0) return;
  std::lock_guard<std::mutex> lock(entry->watch_lock);
  if (entry->watch_token != token) return;
  entry->wanted = nullptr;
  entry->watch_token = 0;
}

bool SinkRegistry::WantPictureAgain(void* window) {
  const auto entry = Find(window);
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(entry->watch_lock);
  if (!entry->wanted) return false;
  entry->wanted();
  return true;
}

}  // namespace platform::display
