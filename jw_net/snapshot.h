// The snapshot workers of a login: each receives one picture on the
// connection its snapshot command left open and hands it to the caller's
// callback. They are stopped and joined at the latest at logout.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "jw_net.h"
#include "socket_worker.h"

namespace jwnet {

// The largest picture a snapshot waits for; also used when the device
// announces no size.
inline constexpr uint32_t kMaxSnapshotBytes = 3133440;

struct SnapshotJob {
  JW_NET_SESSION session = nullptr;
  JW_NET_SNAP_CALLBACK callback = nullptr;
  void* user = nullptr;
  uint32_t size = 0;  // reply word 0: the picture size the device announced
  uint32_t word1 = 0;
  uint32_t word2 = 0;
};

class SnapshotWorkers {
 public:
  ~SnapshotWorkers() { StopAll(); }
  // Starts a worker receiving the picture of `job` on `conn`; false when
  // the thread cannot start.
  bool Start(Socket conn, const SnapshotJob& job);
  void StopAll();

 private:
  void ReapFinished();  // with mutex_ held

  std::mutex mutex_;
  std::list<std::unique_ptr<SocketWorker>> workers_;
};

}  // namespace jwnet
