// Sound output: a device opened for 16-bit signed little-endian PCM, fed
// buffers that it plays in the order written and hands back, one by one, to
// a callback once played (on the device's own thread; the callback may write
// the buffer again). Volume is applied per channel as it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::wave {

struct PcmFormat {
  int channels = 1;
  int samples_per_second = 8000;
};

struct WaveBuffer {
  uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes, whole samples of all channels
};

class WaveOut {
 public:
  using DoneCallback = std::function<void(WaveBuffer* buffer)>;

  // Opens the default output device; null when there is none.
  static std::unique_ptr<WaveOut> Open(const PcmFormat& format, DoneCallback on_done);
  ~WaveOut();
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Queues a buffer; it must stay valid until handed back or until Reset or
  // Close returns.
  void Write(WaveBuffer* buffer);
  // Drops every queued buffer without handing it back.
  void Reset();
  // Volume of the left and right channel, 0..0xFFFF (mono: left).
  void SetVolume(uint16_t left, uint16_t right);
  // Stops the device; no callback runs once it returns. Not from the callback.
  void Close();

 private:
  WaveOut(const PcmFormat& format, DoneCallback on_done) : format_(format), on_done_(std::move(on_done)) {}
  static void Fill(void* self, uint8_t* out, int length);
  void FillLocked(uint8_t* out, std::size_t length, std::deque<WaveBuffer*>* done);

  const PcmFormat format_;
  const DoneCallback on_done_;
  uint32_t device_ = 0;
  std::mutex lock_;
  std::deque<WaveBuffer*> queue_;
  std::size_t position_ = 0;  // bytes of the front buffer already played
  uint16_t volume_[2] = {0xFFFF, 0xFFFF};
};

}  // namespace platform::wave
