#include "wave/wave_in.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "wave/sdl_audio.h"

namespace platform::wave {

std::unique_ptr<WaveIn> WaveIn::Open(const PcmFormat& format, FilledCallback on_filled, int device_samples) {
  if (format.channels < 1 || format.channels > 2 || format.samples_per_second <= 0 || device_samples < 1 ||
      device_samples > 65535)
    return nullptr;
  std::lock_guard<std::mutex> guard(SdlDeviceLock());
  NoteSdlThread();
  if (!StartSdlAudio()) return nullptr;
  std::unique_ptr<WaveIn> in(new WaveIn(format, std::move(on_filled)));
  SDL_AudioSpec want{}, have{};
  want.freq = format.samples_per_second;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(device_samples);
  want.callback = [](void* self, Uint8* stream, int length) { Take(self, stream, length); };
  want.userdata = in.get();
  in->device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (in->device_ == 0) return nullptr;
  return in;
}

WaveIn::~WaveIn() { Close(); }

void WaveIn::Add(WaveBuffer* buffer) {
  if (!buffer || !buffer->data || buffer->size == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  queue_.push_back(buffer);
}

void WaveIn::Start() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

void WaveIn::Reset() {
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 1);
    SDL_LockAudioDevice(device_);  // a callback in progress ends first
    SDL_UnlockAudioDevice(device_);
  }
  std::lock_guard<std::mutex> guard(lock_);
  queue_.clear();
  position_ = 0;
}

void WaveIn::Close() {
  if (device_ != 0) {
    std::lock_guard<std::mutex> guard(SdlDeviceLock());
    NoteSdlThread();
    SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    device_ = 0;
  }
  std::lock_guard<std::mutex> guard(lock_);
  queue_.clear();
  position_ = 0;
}

void WaveIn::Take(void* self, uint8_t* in, int length) {
  auto* w = static_cast<WaveIn*>(self);
  std::deque<WaveBuffer*> filled;
  {
    std::lock_guard<std::mutex> guard(w->lock_);
    std::size_t at = 0;
    const auto total = static_cast<std::size_t>(length);
    while (at < total && !w->queue_.empty()) {
      WaveBuffer* b = w->queue_.front();
      const std::size_t n = std::min(total - at, b->size - w->position_);
      std::memcpy(b->data + w->position_, in + at, n);
      at += n;
      w->position_ += n;
      if (w->position_ >= b->size) {
        w->queue_.pop_front();
        w->position_ = 0;
        filled.push_back(b);
      }
    }
  }
  // Handed back outside the lock: the callback may add them again.
  for (WaveBuffer* b : filled)
    if (w->on_filled_) w->on_filled_(b);
}

}  // namespace platform::wave
