// Formatting a device's disks (command 20): a worker thread sends the
// format-start request, then polls the format state every second while the
// device reports 8 (in progress), and reports each step to the format
// progress callback.
//
// Request bodies (declared length 28): big-endian 283 then 8 (start), or
// big-endian 284 then 8 (progress). Each is answered by 4 bytes; the
// progress answer is the little-endian state 1, 2, 4, 8 or other.
#pragma once

#include <atomic>

#include "XJ_VorEvi.h"
#include "vorevi/dev_connection.h"
#include "vorevi/progress_sink.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class DeviceBase;

class DiskFormat {
 public:
  static constexpr int kAnswerWaitMs = 5000;
  static constexpr int kFirstPollDelayMs = 3000;
  static constexpr int kPollDelayMs = 1000;

  explicit DiskFormat(const DeviceBase& device) : device_(device) {}
  ~DiskFormat() { Stop(); }

  // QZ_DVR_NET_E_FORMAT_RUNNING while a format runs.
  int Start(const int* params);
  void Stop();
  ProgressSink& sink() { return sink_; }

 private:
  void Run();
  // Sends one request on a fresh connection and reads the 4-byte answer;
  // false after reporting what failed.
  bool Ask(std::uint32_t step, std::uint8_t answer[4]);

  const DeviceBase& device_;
  std::mutex lock_;
  std::atomic<bool> running_{false};
  int params_[2] = {};  // kept; the requests do not carry them
  DevConnection conn_;
  ProgressSink sink_;
  WorkerThread worker_;
};

}  // namespace vorevi
