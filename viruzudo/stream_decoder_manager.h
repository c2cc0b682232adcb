// The object behind a live decoder handle (and the data path of the file
// player): up to 16 channel players, stream data taken as raw device bytes,
// single chunks or camera frames, raw bytes cut into chunks, video queued to
// the current channel's player and audio handed to its audio path, and sound,
// volume, text and picture settings routed to the right player.
//
// Locks: the start lock guards the player slots; the input lock the input
// buffer and its parse. Whoever needs both takes the start lock first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "viruzudo/channel_player_input.h"
#include "viruzudo/media_timer.h"

namespace viruzudo {

class StreamDecoderManager {
 public:
  static constexpr int kSlots = 16;
  static constexpr std::size_t kInputCapacity = 1048576;
  static constexpr int kParseThreshold = 100;     // bytes held before a parse
  static constexpr int kStartVolume = 30000;
  static constexpr uint64_t kAudioTimeStep = 6600;  // us added per audio chunk

  StreamDecoderManager(uint32_t model_code, uint32_t stream_type_code,
                       ChannelPlayerFactory factory = ChannelPlayerFactorySlot());
  ~StreamDecoderManager();
  StreamDecoderManager(const StreamDecoderManager&) = delete;
  StreamDecoderManager& operator=(const StreamDecoderManager&) = delete;

  // For the players started afterwards (the handle's own, not the process's).
  void SetAudioOption(int option) { audio_option_ = option; }

  int32_t StartChannel(int channel, QZ_MEDIA_WINDOW window, int mode);
  int32_t StopChannel(int channel);

  // Raw stream bytes; `seek_feed` marks bytes that start at a file seek
  // (the first chunk taken is then a key frame).
  int32_t InputRaw(const uint8_t* data, int length, bool seek_feed = false);
  // One chunk with its head: kind 1 or 2 video, 4 audio, others ignored.
  int32_t InputChunk(int kind, const uint8_t* data, int length);
  // One camera frame: kind 1 video, 4 audio.
  int32_t InputCameraFrame(int kind, const uint8_t* data, int length, uint64_t time_stamp);

  int32_t OpenSound(int channel);
  int32_t CloseSound(int channel);
  int32_t SetVolume(int channel, int volume);
  int32_t SetMute(int channel, int mute);
  int32_t SetText(int channel, int enable, const unsigned char* text, int position_mode, int value);
  int32_t SetBrightness(int channel, unsigned value);
  int32_t SetContrast(int channel, int value);
  int32_t SetShowInfo(int show);
  int32_t RouteDecodedPictureCallback(void* decoder, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                                      void* user);
  // Wakes the players of slots 0..3 every `period_ms`; fed video then no
  // longer wakes them.
  int32_t SetWakeTimer(int period_ms);
  bool WakeTimerRunning() const { return wake_timer_running_.load(); }

  // Runs `use` on the player of the lowest occupied slot (the snapshot
  // source), under the start lock; false when there is no player.
  bool WithSnapshotSource(const std::function<void(ChannelPlayerInput&)>& use);

  // For the file player.
  void SetDrawCallback(const DrawCallback& draw);
  // File driven: fed video does not wake the players, and settings go to the
  // channel's own slot (to slot 0 for every channel of 0x01000102).
  void SetFileDriven(bool file_driven) { file_driven_ = file_driven; }
  void ClearInput();
  // Cuts what the input buffer holds although it is below the parse
  // threshold: the tail of a file.
  void DrainInput();
  // Runs `use` on each existing player with its slot, under the start lock.
  void ForEachPlayer(const std::function<void(int slot, ChannelPlayerInput&)>& use);

  int current_channel() const { return current_.load(); }
  bool sound_open() const { return sound_open_.load(); }
  uint64_t last_video_time_stamp() const { return last_video_time_stamp_; }

 private:
  // Reduces a channel to its slot; -1 when refused.
  int Slot(int channel) const;
  int SettingsSlot(int channel) const;
  ChannelPlayerInput* Player(int slot) const;  // under the start lock
  ChannelPlayerInput* RunningPlayer(int slot) const;
  ChannelPlayerInput* CurrentPlayer() const { return Player(current_.load()); }
  void WakeAfterFeed(ChannelPlayerInput* player);
  // Cuts the input buffer into chunks; the offset of the first byte not
  // consumed. Under both locks.
  std::size_t Parse();
  // Parses and keeps the unconsumed tail at the front. Under both locks.
  void ParseHeld();
  // Audio blocks go to the audio service (its models, with `service_kind`)
  // or to the in-library decoders (with the coding digit).
  void DeliverAudioBlocks(ChannelPlayerInput* player, const uint8_t* data, int block_size, int blocks, int digit,
                          int service_kind, uint64_t time_stamp);
  static void WakeTick(void* self);

  const uint32_t model_;
  const uint32_t stream_type_;
  const ChannelPlayerFactory factory_;

  mutable std::mutex start_lock_;
  std::mutex input_lock_;
  std::array<std::unique_ptr<ChannelPlayerInput>, kSlots> players_;
  std::unique_ptr<uint8_t[]> input_;
  std::size_t fill_ = 0;
  bool seek_feed_ = false;
  bool pushed_video_ = false;  // the last parse queued a picture
  uint64_t last_video_time_stamp_ = 0;

  std::atomic<int> current_{0};
  std::atomic<bool> sound_open_{false};
  std::atomic<bool> file_driven_{false};
  std::atomic<int> volume_{kStartVolume};
  std::atomic<int> audio_option_{0};
  DrawCallback draw_;
  int mode_ = 3;

  MediaTimer wake_timer_;
  std::atomic<bool> wake_timer_running_{false};
};

}  // namespace viruzudo
