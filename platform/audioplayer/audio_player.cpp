/*
 * Queues decoded audio and feeds it to a sound output at the output's pace. Input decodes a block
 * on the caller's thread and sorts it into blocks_ by time stamp; Refill, given to WaveOut as its
 * callback, copies from the front of the queue into a returned buffer and writes it back. lock_
 * guards the queue, playing_offset_ and the positions, while decode_lock_ covers the decoder
 * alone. The C functions wrap an AudioService behind an opaque pointer.
 */
#include "audioplayer/audio_player.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "audioplayer/audio_block_decoder.h"
#include "wave/wave_out.h"

namespace platform::audioplayer {
namespace {

constexpr int kRate = 8000;
constexpr std::size_t kBufferSamples = 320;  // 40 ms per output buffer
constexpr std::size_t kBuffers = 3;
constexpr uint64_t kMicrosecondsPerSample = 1000000 / kRate;
constexpr std::size_t kMostBlocks = 2000;  // about a minute of 20 ms blocks

struct Block {
  std::vector<int16_t> samples;
  uint64_t time_stamp = 0;
};

class AudioService {
 public:
  // Three buffers of silence start the cycle, 3 x 40 = 120 ms of sound; from then on Refill writes
  // each one again as it comes back.
  AudioService() {
    for (std::size_t i = 0; i < kBuffers; ++i)
      buffers_[i] = {reinterpret_cast<uint8_t*>(memory_[i].data()), sizeof(memory_[i])};
    out_ = wave::WaveOut::Open({1, kRate}, [this](wave::WaveBuffer* b) { Refill(b); });
    if (out_)
      for (auto& b : buffers_) out_->Write(&b);
  }
  // Closed before the members go, as Refill works on them through this.
  ~AudioService() {
    if (out_) out_->Close();
  }

  void Input(const uint8_t* data, int length, int kind, uint64_t time_stamp) {
    std::vector<int16_t> samples;
    {
      std::lock_guard<std::mutex> g(decode_lock_);
      // Decoded outside lock_, so a slow block doesn't hold up Refill. It happens even while
      // blocks are held back, which keeps the codec's state in step with the stream.
      if (!decoder_.Decode(data, length, kind, &samples)) return;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (held_back_ != 0) return;
    if (blocks_.size() >= kMostBlocks) blocks_.pop_front();
    // In time-stamp order; equal stamps keep their arrival order.
    auto at = blocks_.end();
    while (at != blocks_.begin() && std::prev(at)->time_stamp > time_stamp) --at;
    // The front block is partly played and playing_offset_ counts into it, so even an older block
    // goes behind it.
    if (at == blocks_.begin() && !blocks_.empty() && playing_offset_ > 0) at = std::next(at);
    blocks_.insert(at, Block{std::move(samples), time_stamp});
  }

  void SetVolume(int volume) {
    if (!out_) return;
    // 70000 is held at 65535, as a plain cast to uint16_t would wrap it to 4464.
    const auto v = static_cast<uint16_t>(std::clamp(volume, 0, 0xFFFF));
    out_->SetVolume(v, v);
  }
  void SetMute(bool mute) { mute_ = mute; }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    blocks_.clear();
    playing_offset_ = 0;
  }
  void HoldBack(int flag) {
    std::lock_guard<std::mutex> g(lock_);
    held_back_ = flag;
    if (flag != 0) {
      blocks_.clear();
      playing_offset_ = 0;
    }
  }
  void SetVideoClock(uint64_t current, uint64_t next) {
    std::lock_guard<std::mutex> g(lock_);
    video_current_ = current;
    video_next_ = next;
  }
  void Positions(uint64_t* first, uint64_t* second) {
    std::lock_guard<std::mutex> g(lock_);
    *first = position_;
    *second = blocks_.empty() ? position_ : blocks_.back().time_stamp;
  }
  int Frames() {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(blocks_.size());
  }

 private:
  void Refill(wave::WaveBuffer* buffer) {
    auto* out = reinterpret_cast<int16_t*>(buffer->data);
    const std::size_t want = buffer->size / sizeof(int16_t);
    std::size_t n = 0;
    {
      std::lock_guard<std::mutex> g(lock_);
      while (n < want && !blocks_.empty()) {
        Block& b = blocks_.front();
        // One pass takes from one block. A 400-sample block fills a 320-sample buffer, and its
        // last 80 wait with playing_offset_ at 320.
        const std::size_t take = std::min(want - n, b.samples.size() - playing_offset_);
        std::copy_n(b.samples.data() + playing_offset_, take, out + n);
        // Each sample lasts 125 microseconds, so 160 samples into a block stamped 1000000 gives
        // 1020000.
        position_ = b.time_stamp + playing_offset_ * kMicrosecondsPerSample;
        n += take;
        playing_offset_ += take;
        if (playing_offset_ >= b.samples.size()) {
          blocks_.pop_front();
          playing_offset_ = 0;
        }
      }
    }
    // An empty queue gives silence, since a buffer not written back would leave the cycle.
    std::fill(out + n, out + want, 0);
    // Muting comes after the copy, so the queue and the position keep moving.
    if (mute_) std::fill(out, out + want, 0);
    out_->Write(buffer);
  }

  std::mutex decode_lock_;
  AudioBlockDecoder decoder_;
  std::mutex lock_;
  std::deque<Block> blocks_;
  std::size_t playing_offset_ = 0;  // samples of the front block already played
  uint64_t position_ = 0;
  uint64_t video_current_ = 0, video_next_ = 0;
  int held_back_ = 0;
  std::atomic<bool> mute_{false};
  std::array<std::array<int16_t, kBufferSamples>, kBuffers> memory_{};
  std::array<wave::WaveBuffer, kBuffers> buffers_{};
  std::unique_ptr<wave::WaveOut> out_;
};

AudioService* Service(void* decoder) { return static_cast<AudioService*>(decoder); }

}  // namespace
}  // namespace platform::audioplayer

using platform::audioplayer::AudioService;
using platform::audioplayer::Service;

extern "C" {

void* QZ_AUDIO_OpenAudioDecoder(int, int) {
  try {
    return new AudioService;
  } catch (...) {
    return nullptr;
  }
}

void QZ_AUDIO_CloseAudioDecoder(void* decoder) { delete Service(decoder); }

// 0 means the block was handed over, not that it gave samples.
int QZ_AUDIO_InputAudioBuffer(void* decoder, const uint8_t* data, int length, int kind, uint32_t low,
                              uint32_t high) {
  if (!decoder || !data || length <= 0) return -1;
  Service(decoder)->Input(data, length, kind, (uint64_t{high} << 32) | low);
  return 0;
}

int QZ_AUDIO_AudioDecSetVolume(void* decoder, int volume) {
  if (!decoder) return -1;
  Service(decoder)->SetVolume(volume);
  return 0;
}

int QZ_AUDIO_SetMuteAudio(void* decoder, int mute) {
  if (!decoder) return -1;
  Service(decoder)->SetMute(mute != 0);
  return 0;
}

int QZ_AUDIO_AudioDecClear(void* decoder) {
  if (!decoder) return -1;
  Service(decoder)->Clear();
  return 0;
}

int QZ_AUDIO_StopFileAudio(void* decoder, int flag) {
  if (!decoder) return -1;
  Service(decoder)->HoldBack(flag);
  return 0;
}

int QZ_AUDIO_SetPts(void* decoder, uint32_t current_low, uint32_t current_high, uint32_t next_low,
                    uint32_t next_high) {
  if (!decoder) return -1;
  Service(decoder)->SetVideoClock((uint64_t{current_high} << 32) | current_low, (uint64_t{next_high} << 32) | next_low);
  return 0;
}

int QZ_AUDIO_GetPts(void* decoder, uint64_t* first, uint64_t* second) {
  if (!first || !second) return -1;
  *first = *second = 0;
  // The outputs are already zero here, so a null decoder still leaves them defined.
  if (!decoder) return -1;
  Service(decoder)->Positions(first, second);
  return 0;
}

int QZ_AUDIO_AudioDecGetFrames(void* decoder) { return decoder ? Service(decoder)->Frames() : -1; }

}
