#include "viruzudo/wave_out_player.h"

#include <algorithm>

namespace viruzudo {
namespace {

// Every format is 16-bit PCM (the first one plays 8 kHz mono PCM in place of
// 8-bit mu-law, since the ring holds decoded samples).
constexpr SoundFormat kFormats[] = {
    {1, 8000, 1016}, {2, 48000, 9216}, {1, 8000, 4050}, {1, 8000, 1600}, {1, 8000, 1600}, {1, 6000, 4050},
};

}  // namespace

bool SoundFormatOf(int index, SoundFormat* format) {
  if (index < 0 || index >= static_cast<int>(std::size(kFormats))) return false;
  if (format) *format = kFormats[index];
  return true;
}

bool WaveOutPlayer::Open(int format_index) {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == kOpen) return false;
  SoundFormat f;
  if (!SoundFormatOf(format_index, &f)) return false;
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    memory_[i].assign(f.buffer_bytes, 0);
    buffers_[i] = {memory_[i].data(), memory_[i].size()};
  }
  underruns_ = 0;
  device_ = platform::wave::WaveOut::Open({f.channels, f.samples_per_second},
                                          [this](platform::wave::WaveBuffer* b) { Refill(b); });
  if (!device_) {
    for (auto& m : memory_) m = {};
    return false;
  }
  state_ = kOpen;
  for (auto& b : buffers_) device_->Write(&b);
  return true;
}

void WaveOutPlayer::Refill(platform::wave::WaveBuffer* buffer) {
  if (state_ != kOpen) return;
  if (ring_.Read(buffer->data, buffer->size) == buffer->size) {
    underruns_ = 0;
  } else if (++underruns_ > 1) {
    // The first short refill plays the last buffer again; later ones silence.
    std::fill(buffer->data, buffer->data + buffer->size, 0);
  }
  device_->Write(buffer);
}

void WaveOutPlayer::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ != kOpen) return;
  state_ = kClosing;
  if (device_) device_->Close();  // no refill runs once this returns
  device_.reset();
  for (auto& m : memory_) m = {};
  state_ = kClosed;
}

void WaveOutPlayer::SetVolume(int volume) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!device_) return;
  const auto v = static_cast<uint16_t>(volume & 0xFFFF);
  device_->SetVolume(v, v);
}

}  // namespace viruzudo
