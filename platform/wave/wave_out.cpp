#include "wave/wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "wave/sdl_audio.h"

namespace platform::wave {
namespace {

constexpr int kDeviceSamples = 256;  // per device callback

}  // namespace

std::unique_ptr<WaveOut> WaveOut::Open(const PcmFormat& format, DoneCallback on_done) {
  if (format.channels < 1 || format.channels > 2 || format.samples_per_second <= 0) return nullptr;
  std::lock_guard<std::mutex> guard(SdlDeviceLock());
  NoteSdlThread();
  if (!StartSdlAudio()) return nullptr;
  std::unique_ptr<WaveOut> out(new WaveOut(format, std::move(on_done)));
  SDL_AudioSpec want{}, have{};
  want.freq = format.samples_per_second;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = kDeviceSamples;
  want.callback = [](void* self, Uint8* stream, int length) { Fill(self, stream, length); };
  want.userdata = out.get();
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (out->device_ == 0) return nullptr;
  SDL_PauseAudioDevice(out->device_, 0);
  return out;
}

WaveOut::~WaveOut() { Close(); }

void WaveOut::Write(WaveBuffer* buffer) {
  if (!buffer || !buffer->data || buffer->size == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  queue_.push_back(buffer);
}

void WaveOut::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.clear();
  position_ = 0;
}

void WaveOut::SetVolume(uint16_t left, uint16_t right) {
  std::lock_guard<std::mutex> guard(lock_);
  volume_[0] = left;
  volume_[1] = right;
}

void WaveOut::Close() {
  if (device_ != 0) {
    std::lock_guard<std::mutex> guard(SdlDeviceLock());
    NoteSdlThread();
    SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    device_ = 0;
  }
  Reset();
}

void WaveOut::Fill(void* self, uint8_t* out, int length) {
  auto* w = static_cast<WaveOut*>(self);
  std::deque<WaveBuffer*> done;
  {
    std::lock_guard<std::mutex> guard(w->lock_);
    w->FillLocked(out, static_cast<std::size_t>(length), &done);
  }
  // Handed back outside the lock: the callback may write them again.
  for (WaveBuffer* b : done)
    if (w->on_done_) w->on_done_(b);
}

void WaveOut::FillLocked(uint8_t* out, std::size_t length, std::deque<WaveBuffer*>* done) {
  const std::size_t frame = 2 * static_cast<std::size_t>(format_.channels);
  std::size_t at = 0;
  while (at < length && !queue_.empty()) {
    WaveBuffer* b = queue_.front();
    const std::size_t n = std::min(length - at, b->size - position_);
    const uint8_t* in = b->data + position_;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      // Sample i / 2 of the buffer's stream; its channel by its place in a frame.
      const std::size_t channel = ((position_ + i) % frame) / 2;
      int16_t s;
      std::memcpy(&s, in + i, 2);
      const uint16_t volume = volume_[channel];
      if (volume != 0xFFFF) s = static_cast<int16_t>(s * static_cast<int32_t>(volume) / 0xFFFF);
      std::memcpy(out + at + i, &s, 2);
    }
    at += n;
    position_ += n;
    if (position_ >= b->size) {
      queue_.pop_front();
      position_ = 0;
      done->push_back(b);
    }
  }
  if (at < length) std::memset(out + at, 0, length - at);
}

}  // namespace platform::wave
