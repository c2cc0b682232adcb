// The UDP alarm listener: one per process, started by the first call that
// sets its callback and kept until the library is unloaded. Alarm datagrams
// are 96 bytes with the little-endian 16-bit word 161 at offset 0 and the
// 88-byte record at 8 (the long form of the alarm message); the callback
// gets the sender's address. By default only datagrams from the address of
// an open device are taken (setting AlarmSenderCheck).
#pragma once

#include <cstddef>
#include <mutex>

#include "XJ_VorEvi.h"
#include "modules/osadpt/udp_socket.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class AlarmListener {
 public:
  static constexpr std::size_t kDatagramSize = 96;
  static constexpr std::size_t kReceiveBufferSize = 1024;

  static AlarmListener& Instance();
  ~AlarmListener();

  // Starts the listener once; returns its opaque value, or nullptr when the
  // port cannot be bound. Later calls return the same value and keep the
  // first callback.
  void* Start(QZ_DVR_NET_ALARM_CALLBACK callback, void* user);

 private:
  AlarmListener();
  void ReceiveLoop();

  std::mutex lock_;
  QZ_DVR_NET_ALARM_CALLBACK callback_ = nullptr;
  void* user_ = nullptr;
  osadpt::UdpSocket socket_;
  WorkerThread receiver_;
};

}  // namespace vorevi
