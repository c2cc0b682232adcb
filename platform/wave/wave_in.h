// Sound capture: the default input device opened for 16-bit signed
// little-endian PCM. Buffers added to it are filled in the order added and
// handed back, one by one, to a callback once full (on the device's own
// thread; the callback may add the buffer again). Nothing is captured while
// no buffer is queued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "wave/wave_out.h"

namespace platform::wave {

class WaveIn {
 public:
  using FilledCallback = std::function<void(WaveBuffer* buffer)>;

  // Opens the default capture device (stopped); null when there is none.
  // `device_samples`: samples per transfer from the device.
  static std::unique_ptr<WaveIn> Open(const PcmFormat& format, FilledCallback on_filled, int device_samples = 160);
  ~WaveIn();
  WaveIn(const WaveIn&) = delete;
  WaveIn& operator=(const WaveIn&) = delete;

  // Queues a buffer to fill; it must stay valid until handed back or until
  // Reset or Close returns.
  void Add(WaveBuffer* buffer);
  void Start();
  // Stops capturing and drops every queued buffer without handing it back.
  void Reset();
  // Stops the device; no callback runs once it returns. Not from the callback.
  void Close();

 private:
  WaveIn(const PcmFormat& format, FilledCallback on_filled) : format_(format), on_filled_(std::move(on_filled)) {}
  static void Take(void* self, uint8_t* in, int length);

  const PcmFormat format_;
  const FilledCallback on_filled_;
  uint32_t device_ = 0;
  std::mutex lock_;
  std::deque<WaveBuffer*> queue_;
  std::size_t position_ = 0;  // bytes of the front buffer already filled
};

}  // namespace platform::wave
