// The process-wide table of engine instances. A handle is a number from this
// table, never a pointer, so a stale or foreign handle is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "playersdk/player_engine.h"

namespace playersdk {

class EngineTable {
 public:
  static constexpr std::size_t kMaxInstances = 256;
  static EngineTable& Get();

  // 0 when the table is full.
  uint32_t Add(std::shared_ptr<PlayerEngine> engine);
  std::shared_ptr<PlayerEngine> Find(uint32_t handle) const;
  std::shared_ptr<PlayerEngine> Remove(uint32_t handle);

 private:
  mutable std::mutex lock_;
  std::map<uint32_t, std::shared_ptr<PlayerEngine>> engines_;
  uint32_t next_ = 1;
};

}  // namespace playersdk
