// Downloading a recorded file (command 7): the request on the device's
// download connection, then a download thread that hands every piece it
// reads to the file-data callback, and one end block (length -1, tag -3)
// when it ends, whatever the cause. The download goes on for as long as
// bytes keep coming, however slowly; it ends when the device closes the
// connection (or it fails), when nothing at all has arrived for the
// receive wait, or when it is stopped. Which of these ended it is kept for
// the caller (EndCause), from before the end block on. One download per
// device at a time.
//
// Request body (declared length 172, 152 bytes): 1, 0, type, word A,
// word B, word C (big-endian), then the file name zero-padded to 128 bytes.
// Reply: the reply head; the little-endian word at offset 8 is the tag
// handed back in every block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "XJ_VorEvi.h"
#include "vorevi/callback_cell.h"
#include "vorevi/dev_connection.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

class DeviceBase;

class FileDownload {
 public:
  static constexpr std::size_t kMaxName = 127;
  static constexpr std::size_t kReceiveBufferSize = 102400;
  static constexpr int kReplyWaitSeconds = 5;
  // How long the download waits for its next byte.
  static constexpr int kReceiveWaitSeconds = 15;
  static constexpr int kEndLength = -1;
  static constexpr int kEndTag = -3;

  explicit FileDownload(const DeviceBase& device) : device_(device) {}
  ~FileDownload() { Stop(); }

  void SetCallback(QZ_DVR_NET_FILEDATA_CALLBACK callback, void* user) {
    callback_.Set(callback, user);
  }
  int Start(const char* name, int type, int word_a, int word_b, int word_c);
  // Stops a running download and waits for its thread; 0.
  int Stop();
  // How the last download ended (QZ_DVR_NET_DOWNLOAD_*; _NONE while one
  // runs or before the first) and, for a silent device, the wait that
  // passed without a byte (else 0). Takes no lock: the file-data callback
  // may ask at the end block.
  void EndCause(int* how, int* wait_seconds) const;

 private:
  int Request(const char* name, int type, int word_a, int word_b, int word_c);
  void ReceiveLoop();

  const DeviceBase& device_;
  std::mutex lock_;
  CallbackCell<QZ_DVR_NET_FILEDATA_CALLBACK> callback_;
  DevConnection conn_;
  std::int32_t tag_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::atomic<int> end_cause_{QZ_DVR_NET_DOWNLOAD_NONE};
  WorkerThread receiver_;
};

}  // namespace vorevi
