// The in-library audio path of a channel player: audio blocks decoded (AMR
// through the AMR decoder, IMA ADPCM in the library) into a ring of 16-bit
// PCM bytes that the sound output reads. The ring and its decoders exist
// only between Allocate and Release (while the channel's sound is open).
//
// Threads: Decode and Write run on the feeding thread, Read on the sound
// output's thread, the rest on the player's or the caller's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace viruzudo {

class AudioDecodeRing {
 public:
  enum Kind { kAmr = 1, kVoice = 2, kAdpcm = 3 };

  AudioDecodeRing() = default;
  ~AudioDecodeRing();
  AudioDecodeRing(const AudioDecodeRing&) = delete;
  AudioDecodeRing& operator=(const AudioDecodeRing&) = delete;

  // A ring of a * b bytes, zeroed (an old one is freed first). False when
  // it cannot be allocated.
  bool Allocate(std::size_t a, std::size_t b);
  // Frees the ring and closes the decoders.
  void Release();

  // Decodes one block of the coding `kind` and writes its samples; other
  // kinds (and the voice codec, not decoded here) do nothing. ADPCM is
  // taken only while enabled.
  void Decode(const uint8_t* block, int length, int kind, uint64_t time_stamp);
  // False (nothing written) when fewer than `length` bytes are free.
  bool Write(const uint8_t* pcm, std::size_t length);
  // `length` bytes, or 0 (nothing read) when fewer are held.
  std::size_t Read(uint8_t* buffer, std::size_t length);
  void Clear();
  void Enable(bool enabled) { enabled_ = enabled; }

  std::size_t held() const;
  std::size_t capacity() const;

 private:
  mutable std::mutex lock_;         // the ring
  std::vector<uint8_t> ring_;
  std::size_t read_ = 0, write_ = 0, free_ = 0;
  std::size_t last_read_ = 0;
  std::atomic<bool> enabled_{false};

  std::mutex decode_lock_;          // the decoders and their buffer
  void* amr_ = nullptr;
  std::vector<int16_t> decoded_;
};

}  // namespace viruzudo
