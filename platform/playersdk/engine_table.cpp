#include "playersdk/engine_table.h"

namespace playersdk {

EngineTable& EngineTable::Get() {
  // Never destroyed: the engines' threads may still look themselves up
  // while the process exits.
  static EngineTable& table = *new EngineTable;
  return table;
}

uint32_t EngineTable::Add(std::shared_ptr<PlayerEngine> engine) {
  std::lock_guard<std::mutex> guard(lock_);
  if (engines_.size() >= kMaxInstances) return 0;
  // Numbers are not reused soon: a stale handle names nothing.
  while (next_ == 0 || engines_.count(next_)) ++next_;
  const uint32_t handle = next_++;
  engines_[handle] = std::move(engine);
  return handle;
}

std::shared_ptr<PlayerEngine> EngineTable::Find(uint32_t handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = engines_.find(handle);
  return it == engines_.end() ? nullptr : it->second;
}

std::shared_ptr<PlayerEngine> EngineTable::Remove(uint32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = engines_.find(handle);
  if (it == engines_.end()) return nullptr;
  auto engine = std::move(it->second);
  engines_.erase(it);
  return engine;
}

}  // namespace playersdk
