// The sound of one open file: packets decoded (libavcodec for containers,
// the device block decoder for recordings), turned into 16-bit PCM of at most
// two channels and played on the sound output at the volume set.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "playersdk/media_source.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
}

namespace platform::audioplayer {
class AudioBlockDecoder;
}
namespace platform::wave {
class WaveOut;
struct WaveBuffer;
}  // namespace platform::wave

namespace playersdk {

class AudioOutput {
 public:
  AudioOutput();
  ~AudioOutput();
  // False when the sound cannot be decoded or, `with_device` true, the sound
  // output cannot be opened; the file then plays without it. Without the
  // device the sound is decoded only (Take's `play` changes nothing).
  bool Open(const AudioFormat& format, bool with_device = true);
  // Decodes a packet and plays it (`play` false: decodes it only).
  void Take(const Packet& packet, bool play);
  // Drops what is queued for the device and what the decoder holds.
  void Reset();
  void SetVolume(uint16_t left, uint16_t right);

 private:
  struct Buffer;
  void Play(const int16_t* samples, std::size_t count);  // count: samples of all channels
  void Released(platform::wave::WaveBuffer* buffer);

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  std::unique_ptr<platform::audioplayer::AudioBlockDecoder> blocks_;
  int block_kind_ = -1;
  int channels_ = 1;
  int rate_ = 8000;
  uint16_t volume_[2] = {0xFFFF, 0xFFFF};
  std::unique_ptr<platform::wave::WaveOut> out_;
  std::mutex buffers_lock_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<Buffer*> free_;
  std::vector<std::unique_ptr<Buffer>> retired_;
  std::vector<int16_t> pcm_;
};

}  // namespace playersdk
