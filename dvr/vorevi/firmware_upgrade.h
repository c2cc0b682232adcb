// Loading new firmware into a device (command 8): a worker thread sends the
// upgrade request, then the file's first 1024 bytes alone (each answered by
// a reply head), then the whole file from its start in pieces of 10240
// bytes, and reports each step to the upgrade progress callback.
//
// Request body (declared length 152, 132 bytes): the device-side file name
// "/stm1/net_romfs.dvr" zero-padded to 128 bytes, then the file size
// (big-endian).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <vector>
#include <mutex>
#include <string>

#include "XJ_VorEvi.h"
#include "vorevi/dev_connection.h"
#include "vorevi/progress_sink.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class DeviceBase;

class FirmwareUpgrade {
 public:
  static constexpr std::size_t kMaxPath = 255;
  static constexpr std::size_t kFirstPiece = 1024;
  static constexpr std::size_t kPiece = 10240;
  static constexpr int kReplyWaitSeconds = 5;
  static constexpr int kSettleMs = 12000;  // the device writes its flash meanwhile
  static constexpr const char* kDeviceFileName = "/stm1/net_romfs.dvr";

  explicit FirmwareUpgrade(const DeviceBase& device) : device_(device) {}
  ~FirmwareUpgrade() { Stop(); }

  // QZ_DVR_NET_E_UPGRADE_RUNNING while an upgrade runs.
  int Start(const char* path);
  void Stop();
  ProgressSink& sink() { return sink_; }

 private:
  void Run();
  // Sends the request and the first piece; false after reporting a failure.
  bool Announce(std::FILE* file, std::uint32_t size);
  // Sends the whole file in pieces through `piece`; the number of bytes sent.
  std::uint32_t SendFile(std::FILE* file, std::uint32_t size, std::vector<std::uint8_t>& piece);

  const DeviceBase& device_;
  std::mutex lock_;
  std::atomic<bool> running_{false};
  std::string path_;
  DevConnection conn_;
  ProgressSink sink_;
  WorkerThread worker_;
};

}  // namespace vorevi
