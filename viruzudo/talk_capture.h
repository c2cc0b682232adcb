// The microphone side of talk: 8 kHz 16-bit mono captured in 20 ms blocks
// through two buffers, each block coded by the voice codec, framed as an
// audio chunk ("03wb", block size, total, the coded block, zeros to a
// multiple of 8) and handed to the caller's talk callback with a time that
// grows by 20 per block from 0.
//
// Threads: the callback runs on the capture device's thread. Stop and that
// thread meet under the capture lock: the thread confirms a stop by not
// adding its buffer again.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/voice_coder.h"
#include "wave/wave_in.h"

namespace viruzudo {

class TalkCapture {
 public:
  static constexpr int kSamplesPerSecond = 8000;
  static constexpr int kBlockMs = 20;
  static constexpr int kBlockSamples = kSamplesPerSecond * kBlockMs / 1000;  // 160
  static constexpr std::size_t kBlockBytes = 2 * kBlockSamples;
  static constexpr std::size_t kFrameBytes = 20480;
  static constexpr std::size_t kFrameHeadBytes = 8;
  // Bytes of the frame around a coded block of `coded` bytes: the head, the
  // block and zeros up to a multiple of 8.
  static constexpr int FrameLength(int coded) { return static_cast<int>(kFrameHeadBytes) + coded + 7 - (coded + 7) % 8; }
  // How long a stop waits for the device thread to confirm it.
  static constexpr std::chrono::milliseconds kStopWait{200};

  TalkCapture() = default;
  ~TalkCapture();
  TalkCapture(const TalkCapture&) = delete;
  TalkCapture& operator=(const TalkCapture&) = delete;

  // Resets the encoder and keeps the callback; false for a NULL callback.
  bool Prepare(QZ_DVR_MEDIA_TALK_CALLBACK callback, void* user);
  // Starts capturing; false when the device cannot be opened or started
  // (the session still opens: talk then sends nothing).
  bool Start();
  void Stop();
  bool capturing() const;

 private:
  void OnFilled(platform::wave::WaveBuffer* buffer);
  void Deliver(const uint8_t* pcm, std::size_t bytes);

  mutable std::mutex lock_;  // the capture lock
  std::condition_variable stopped_wake_;
  bool capturing_ = false;
  bool stopped_ = false;

  std::unique_ptr<platform::wave::WaveIn> device_;
  std::unique_ptr<uint8_t[]> buffer_bytes_;
  std::array<platform::wave::WaveBuffer, 2> buffers_{};
  VoiceEncoder encoder_;
  std::unique_ptr<uint8_t[]> frame_;
  QZ_DVR_MEDIA_TALK_CALLBACK callback_ = nullptr;
  void* user_ = nullptr;
  uint64_t time_ = 0;  // ms; on the device thread while capturing
};

}  // namespace viruzudo
