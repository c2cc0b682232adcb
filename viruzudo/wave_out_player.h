// The sound output of a channel player's in-library audio: two buffers of
// the format's size kept playing on the default output device, refilled from
// the player's AudioDecodeRing as each one finishes. When the ring runs
// short, the first refill plays the last buffer again and later ones play
// silence, until a whole buffer is there.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "viruzudo/audio_decode_ring.h"
#include "wave/wave_out.h"

namespace viruzudo {

struct SoundFormat {
  int channels;
  int samples_per_second;
  std::size_t buffer_bytes;
};

// The output format of an index (0..5); false for other indexes, which open
// nothing. Every format is 16-bit PCM.
bool SoundFormatOf(int index, SoundFormat* format);

class WaveOutPlayer {
 public:
  static constexpr int kOpen = 0, kClosing = 1, kClosed = 2;

  explicit WaveOutPlayer(AudioDecodeRing& ring) : ring_(ring) {}
  ~WaveOutPlayer() { Close(); }
  WaveOutPlayer(const WaveOutPlayer&) = delete;
  WaveOutPlayer& operator=(const WaveOutPlayer&) = delete;

  // False when already open, for an index without a format, or when no
  // device opens.
  bool Open(int format_index);
  void Close();
  // The volume's low 16 bits, for both channels.
  void SetVolume(int volume);

  int state() const { return state_.load(); }

 private:
  void Refill(platform::wave::WaveBuffer* buffer);

  AudioDecodeRing& ring_;
  std::mutex lock_;
  std::unique_ptr<platform::wave::WaveOut> device_;
  std::array<std::vector<uint8_t>, 2> memory_;
  std::array<platform::wave::WaveBuffer, 2> buffers_{};
  std::atomic<int> state_{kClosed};
  std::atomic<int> underruns_{0};
};

}  // namespace viruzudo
