// What the demultiplexer and the exports need of a channel player: the
// player's input side. A player plays one channel into one window on a thread
// of its own; it is fed through its frame queue and woken by thread
// messages, and its sound, picture settings and snapshot are reached through
// the calls below. The library creates players through the process-wide
// factory (ChannelPlayerFactorySlot); tests put a stand-in there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "viruzudo/frame_queue.h"
#include "viruzudo/include/xj_viruzudo.h"

namespace viruzudo {

// Thread messages a player's thread takes.
inline constexpr uint32_t kMsgWakePaused = 3023;    // wake while paused (file player)
inline constexpr uint32_t kMsgDataArrived = 3025;   // data arrived
inline constexpr uint32_t kMsgWakeAfterSeek = 3026; // file player
inline constexpr uint32_t kMsgVolume = 3027;        // volume in the parameter
inline constexpr uint32_t kMsgCloseSound = 3029;
inline constexpr uint32_t kMsgOpenSound = 3030;
inline constexpr uint32_t kMsgPauseEnded = 3031;    // file player; parameter = pause flag

// Bytes of a player's frame queue ring.
inline constexpr std::size_t kPlayerQueueBytes = 4 * 1024 * 1024;

struct DrawCallback {
  void* decoder = nullptr;
  QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback = nullptr;
  void* user = nullptr;
};

struct DecodedPictureCallback {
  void* decoder = nullptr;
  int channel = -1;
  QZ_DVR_MEDIA_DEC_CALLBACK callback = nullptr;
  void* user = nullptr;
};

class ChannelPlayerInput {
 public:
  virtual ~ChannelPlayerInput() = default;

  // Set-up, by the manager before Start.
  virtual void SetCodes(uint32_t model_code, uint32_t stream_type_code) = 0;
  virtual void SetChannel(int channel) = 0;
  virtual void SetVolume(int volume) = 0;
  virtual void SetDrawCallback(const DrawCallback& draw) = 0;
  // The audio option of the decoder handle (0 or 1): queue depth and audio
  // service kind.
  virtual void SetAudioOption(int) {}

  // Starts the player's thread; 0 or a status code (0x80F00003 when running).
  virtual int32_t Start(QZ_MEDIA_WINDOW window, int mode) = 0;
  // Ends the player's thread and waits for it.
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;

  // Feeding: video frames (device chunks with their head, or bare camera
  // frames) go into the queue; the thread is woken by messages.
  virtual FrameQueue& Queue() = 0;
  virtual void Post(uint32_t message, intptr_t parameter = 0) = 0;
  // One audio block for the outside audio service (kind: the coding digit,
  // or 4 for camera streams and for players started in mode 2 or 3).
  virtual void InputServiceAudio(const uint8_t* block, int length, int kind, uint64_t time_stamp) = 0;
  // One audio block for the in-library decoders (digit 1 AMR, 2 voice codec, 3 ADPCM).
  virtual void InputLibraryAudio(const uint8_t* block, int length, int digit, uint64_t time_stamp) = 0;

  // Sound and picture settings.
  virtual int32_t OpenSound() = 0;
  virtual int32_t CloseSound() = 0;
  virtual void SetMute(int mute) = 0;
  virtual int32_t SetText(int enable, const unsigned char* text, int position_mode, int value) = 0;
  virtual int32_t SetBrightness(unsigned value) = 0;
  virtual int32_t SetContrast(int value) = 0;
  virtual int32_t SetShowInfo(int show) = 0;
  // Stored; the player's thread installs it on its decoder.
  virtual void StoreDecodedPictureCallback(const DecodedPictureCallback& callback) = 0;

  // Snapshot: size of the last decoded picture (false before the first), and
  // a copy of it as 24-bit pixels, rows top-down.
  virtual bool PictureSize(unsigned* width, unsigned* height) = 0;
  virtual bool CopyPicture(uint8_t* rgb) = 0;
  // Size and copy in one step, so that the picture cannot change size in
  // between: false (nothing copied) without a picture or when its
  // width * height * 3 bytes exceed `capacity`; the size is given either way.
  virtual bool CopyPictureWithin(uint8_t* rgb, std::size_t capacity, unsigned* width, unsigned* height) {
    if (!PictureSize(width, height)) return false;
    if (std::size_t{*width} * *height * 3 > capacity) return false;
    return CopyPicture(rgb);
  }

  // Playing a file: pause, single steps (with or without keeping video in
  // step with the audio position), rate exponent -4..4, and emptying the
  // queue and the clocks. A player without a thread of its own ignores them.
  virtual void SetPaused(bool) {}
  virtual void RequestStep(bool) {}
  virtual void SetRate(int) {}
  virtual void Flush() {}

  // Asks the player's thread to end without waiting for it (from any thread,
  // also from a callback the player runs); Stop then waits for it. See
  // ReleasePlayer (deferred_release.h).
  virtual bool OnOwnThread() const { return false; }
  virtual void RequestStop() {}
  // The audio of a played file: the audio service holds it back (2 during
  // single steps, 1 while a rate is set, 0 normal again); decoded audio not
  // yet played is dropped from the in-library ring and, with `service`, from
  // the audio service; whether the channel's sound is open.
  virtual void StopFileAudio(int) {}
  virtual void ClearAudio(bool /*service*/) {}
  virtual bool SoundOpen() const { return false; }
};

using ChannelPlayerFactory = std::function<std::unique_ptr<ChannelPlayerInput>()>;

// The process-wide factory the library makes players with: ChannelPlayer
// (channel_player.h); a test may put a stand-in there.
ChannelPlayerFactory& ChannelPlayerFactorySlot();

}  // namespace viruzudo
