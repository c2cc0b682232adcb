// Two-way audio with a device: a receiving side (command 27), on which the
// device sends its audio to a receive thread that hands it to the talk
// callback, and a sending side (command 28), on which the caller's encoded
// audio goes out as it is.
//
// Request body of both commands (declared length 84): six little-endian
// words 0, 1 to start or 0 to stop, 20, 8000 (sample rate), 1, 0. The
// sending side is accepted by an 8-byte reply head with error code 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "XJ_VorEvi.h"
#include "vorevi/callback_cell.h"
#include "vorevi/dev_connection.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class DeviceBase;

class TalkSession {
 public:
  static constexpr std::size_t kReceiveBufferSize = 102400;
  static constexpr int kReceiveWaitSeconds = 2;
  static constexpr int kEndNoticeDelayMs = 1000;
  static constexpr int kReplyWaitMs = 5000;

  explicit TalkSession(const DeviceBase& device) : device_(device) {}
  ~TalkSession() { Stop(); }

  int Open(QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user);
  int OpenSending();
  int Send(const char* bytes, int length);
  // Ends both sides; `tell_device` sends the stop notices first.
  int Close(bool tell_device);
  // Ends both sides without notices (device close).
  void Stop();

 private:
  void ReceiveLoop();
  void EndSides(std::unique_lock<std::mutex>& guard);
  int SendNotice(std::uint32_t command);

  const DeviceBase& device_;
  std::mutex lock_;  // open and close
  CallbackCell<QZ_DVR_NET_TALKDATA_CALLBACK> callback_;
  QZ_DVR_NET_TALK_DATA_S block_{};
  // Set while the talk is active: a receiving side that ends by itself is
  // then reported with a NULL block.
  std::atomic<bool> active_{true};
  DevConnection receive_conn_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  WorkerThread receiver_;
  std::mutex send_lock_;  // the sending side
  DevConnection send_conn_;
  bool sending_opened_ = false;
};

}  // namespace vorevi
