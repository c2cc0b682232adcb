/*
 * Opens, uses and closes the media library decoder that draws one channel. The session stores the
 * handle, and the other methods test it for null under live_lock before using it, so none of them
 * meets a decoder that is half closed. DropDecoderLocked is the exception in locking: its caller
 * already holds the mutex.
 */
#include "devices/channel_slot.h"

#include "devices/snapshot.h"
#include "xj_viruzudo.h"

namespace palomer::devices {

void* ChannelSlot::OpenDecoder(void* window, int channel, std::uint32_t model_code, std::uint32_t stream_type_code,
                               bool main_stream, int play_mode) {
  void* opened = QZ_DVR_MEDIA_OpenDecoder(model_code, stream_type_code, 1, main_stream ? 0 : 1);
  if (opened) {
    const QZ_MEDIA_WINDOW windows[1] = {window};
    const int channels[1] = {channel};
    QZ_DVR_MEDIA_StartPlay(opened, windows, 1, channels, 1, play_mode);
  }
  return opened;
}

// Overwrites the old handle without closing it, so CloseDecoder has to run first when a decoder is
// open. It leaves the live flag alone.
void ChannelSlot::Show(void* shown_window, void* opened_decoder) {
  std::lock_guard<std::mutex> lock(live_lock);
  window = shown_window;
  decoder = opened_decoder;
}

void ChannelSlot::CloseDecoder(int channel) {
  std::lock_guard<std::mutex> lock(live_lock);
  if (!decoder) return;
  QZ_DVR_MEDIA_CloseSound(decoder, channel);
  QZ_DVR_MEDIA_StopPlay(decoder, channel);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
  // Null makes a second close do nothing and turns later captures and sound calls away.
  decoder = nullptr;
}

void ChannelSlot::DropDecoderLocked(int channel) {
  if (!decoder) return;
  QZ_DVR_MEDIA_StopPlay(decoder, channel);
  QZ_DVR_MEDIA_CloseDecoder(decoder);
  decoder = nullptr;
}

bool ChannelSlot::Capture(int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                          unsigned* height, int row_order) {
  std::lock_guard<std::mutex> lock(live_lock);
  // Both are tested because a closing session clears live while the decoder is still set; a
  // capture in that gap is refused.
  if (!decoder || !live) return false;
  return CapturePicture(decoder, channel, buffer, capacity, width, height, row_order);
}

bool ChannelSlot::Capture(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                          int row_order) {
  std::lock_guard<std::mutex> lock(live_lock);
  if (!decoder || !live) return false;
  return CapturePicture(decoder, channel, pixels, width, height, row_order);
}

int ChannelSlot::OpenSound(int channel, bool on) {
  std::lock_guard<std::mutex> lock(live_lock);
  if (!decoder) return -1;
  QZ_DVR_MEDIA_OpenSound(decoder, channel);
  QZ_DVR_MEDIA_SetMute(decoder, channel, on ? 0 : 1);
  return 0;
}

void ChannelSlot::Mute(int channel, bool muted) {
  // Read without the lock, so a channel that is not shown costs no wait. It may close right after,
  // hence the decoder test under the lock.
  if (!live) return;
  std::lock_guard<std::mutex> lock(live_lock);
  if (decoder) QZ_DVR_MEDIA_SetMute(decoder, channel, muted ? 1 : 0);
}

void* ChannelSlot::Decoder() const {
  // The lock covers only this read; the handle can be closed once the method has returned.
  std::lock_guard<std::mutex> lock(live_lock);
  return decoder;
}

}  // namespace palomer::devices
