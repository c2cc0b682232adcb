// The short maintenance requests, each on a fresh connection: a PTZ action
// (command 24), writing and reading the device's whole configuration block
// (commands 15 and 14) and the shutdown request (command 18).
//
//   24 PTZ (declared length 52): 32 bytes of little-endian ints: channel,
//      action, parameter, five zeros; no reply is read.
//   14 read (declared length 20, no body): the reply carries the block's
//      length as a little-endian int at offset 28; the block follows.
//   15 write (declared length 44): 20 zero bytes, then the block's length
//      (little-endian); after the reply head the block goes out and a second
//      reply head answers it.
//   18 shutdown (declared length 28): big-endian mode, then 0; the device
//      answers with at least 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "XJ_VorEvi.h"

namespace vorevi {

class DeviceBase;

class DeviceMaintenance {
 public:
  // Largest configuration block taken from or sent to a device.
  static constexpr int kMaxConfigBlock = 16 * 1024 * 1024;
  static constexpr int kReplyWaitSeconds = 5;
  static constexpr int kWriteReplyWaitSeconds = 15;

  explicit DeviceMaintenance(const DeviceBase& device) : device_(device) {}

  int PtzAction(const int* record, int channel);
  int WriteConfig(const QZ_DVR_NET_CONFIG_BLOCK_S& block);
  // The bytes stay in the device's block buffer until the next read.
  int ReadConfig(QZ_DVR_NET_CONFIG_BLOCK_S* block);
  int Shutdown(int mode);

 private:
  const DeviceBase& device_;
  std::mutex config_lock_;
  std::vector<std::uint8_t> config_block_;
};

}  // namespace vorevi
