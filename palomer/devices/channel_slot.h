// ChannelSlot: one channel's live picture in a device session: the media
// library's decoder that draws the channel into a window, whether the
// channel is shown and which of its streams it takes, and the lock that
// orders the decoder's use (its feed, snapshots, sound) against its opening
// and closing. The DVR and the camera sessions keep one per channel and add
// what their stream needs.
//
// Threads: opening and closing run on the user-interface thread; the feed
// runs on a library thread under live_lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace palomer::devices {

class ChannelSlot {
 public:
  ChannelSlot() = default;
  ChannelSlot(const ChannelSlot&) = delete;
  ChannelSlot& operator=(const ChannelSlot&) = delete;

  // A decoder opened with the model and stream-type codes (audio option 0
  // for the main stream, 1 for the sub-stream) that draws `channel` into
  // `window` in `play_mode`; null when the media library gives none (the
  // session goes on without pictures).
  static void* OpenDecoder(void* window, int channel, std::uint32_t model_code, std::uint32_t stream_type_code,
                           bool main_stream, int play_mode);
  // Under live_lock: the window and decoder the channel is shown with.
  void Show(void* shown_window, void* opened_decoder);
  // Under live_lock: the decoder's sound, drawing and decoder end; nothing
  // without a decoder.
  void CloseDecoder(int channel);
  // The caller holds live_lock: drawing and decoder end after a stream that
  // did not start (no sound was opened).
  void DropDecoderLocked(int channel);

  // The decoder's last picture while the channel is shown (see
  // CapturePicture in snapshot.h); false without a decoder.
  bool Capture(int channel, unsigned char* buffer, unsigned long capacity, unsigned* width, unsigned* height,
               int row_order);
  bool Capture(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height, int row_order);
  // Opens the decoder's sound, on or muted: 0, or -1 without a decoder.
  int OpenSound(int channel, bool on);
  // Mutes or unmutes a shown channel's decoder.
  void Mute(int channel, bool muted);
  void* Decoder() const;

  // Guards the window and the decoder handle; the decoder is fed under it.
  mutable std::mutex live_lock;
  void* window = nullptr;
  void* decoder = nullptr;
  std::atomic<bool> live{false};        // shown in a window
  std::atomic<bool> main_stream{true};  // main stream (else sub-stream)
};

}  // namespace palomer::devices
