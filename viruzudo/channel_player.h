// One channel played into one window: a frame queue the demultiplexer
// fills, a thread that takes frames from it at the right moments, decodes
// them (H.264), shows them through the display window and keeps the clocks,
// and the channel's sound: the outside audio service for its models, else
// the in-library audio decoding with its own sound output.
//
// Pacing: by queue depth in mode 1, by time stamps in every other mode (with
// the audio position holding video back or letting it catch up while audio
// lock is set). The thread waits on its messages: data arriving, sound and
// volume changes, stop; it never polls an empty queue. Paused, it shows its
// picture once more and waits for a message: a step, the end of the pause,
// a change the display reports (text, marked area, draw callback) or the
// window asking for the picture again; only with a draw callback installed
// does it show the picture again every 40 ms.
//
// Threads: the feeding thread pushes into the queue and hands audio in; the
// caller's thread posts messages, sets flags, opens and closes the sound and
// takes snapshots; everything else runs on the player's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "viruzudo/audio_decode_ring.h"
#include "viruzudo/channel_player_input.h"
#include "viruzudo/mpeg4_decoder.h"
#include "viruzudo/player_messages.h"
#include "viruzudo/video_decoder.h"
#include "viruzudo/video_display.h"
#include "viruzudo/wave_out_player.h"

namespace viruzudo {

class ChannelPlayer : public ChannelPlayerInput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kFrameBufferBytes = 2097152;
  static constexpr int kProbeNarrowest = 101, kProbeWidest = 2999, kProbeTallest = 2999;
  static constexpr std::size_t kRingRows = 2048, kRingRowBytes = 1024;

  ChannelPlayer();
  ~ChannelPlayer() override;

  void SetCodes(uint32_t model_code, uint32_t stream_type_code) override;
  void SetChannel(int channel) override { channel_ = channel; }
  void SetVolume(int volume) override { volume_ = volume; }
  void SetAudioOption(int option) override { audio_option_ = option; }
  void SetDrawCallback(const DrawCallback& draw) override;

  int32_t Start(QZ_MEDIA_WINDOW window, int mode) override;
  void Stop() override;
  bool IsRunning() const override { return running_.load(); }
  bool OnOwnThread() const override;
  // Tells the thread to end, mutes the sound and, unless called on the
  // player's own thread, waits for a callback in progress: no callback into
  // the program follows once this returns. Stop then waits for the thread.
  void RequestStop() override;

  FrameQueue& Queue() override { return queue_; }
  void Post(uint32_t message, intptr_t parameter = 0) override { messages_.Post(message, parameter); }
  void InputServiceAudio(const uint8_t* block, int length, int kind, uint64_t time_stamp) override;
  void InputLibraryAudio(const uint8_t* block, int length, int digit, uint64_t time_stamp) override;

  int32_t OpenSound() override;
  int32_t CloseSound() override;
  void SetMute(int mute) override;
  int32_t SetText(int enable, const unsigned char* text, int position_mode, int value) override;
  int32_t SetBrightness(unsigned value) override;
  int32_t SetContrast(int value) override;
  int32_t SetShowInfo(int show) override;
  void StoreDecodedPictureCallback(const DecodedPictureCallback& callback) override;

  bool PictureSize(unsigned* width, unsigned* height) override;
  bool CopyPicture(uint8_t* rgb) override;
  bool CopyPictureWithin(uint8_t* rgb, std::size_t capacity, unsigned* width, unsigned* height) override;

  // The end of a pause wakes the thread: paused, it waits for messages.
  void SetPaused(bool paused) override {
    if (paused_.exchange(paused) && !paused) messages_.Post(kMsgWakeUp);
  }
  void RequestStep(bool audio_lock) override;
  void SetRate(int exponent) override;
  void Flush() override;
  void StopFileAudio(int flag) override;
  void ClearAudio(bool service) override;
  bool SoundOpen() const override { return sound_open_.load(); }

  // For tests and the benchmarks.
  int target_depth() const { return target_.load(); }

 private:
  void Run(std::promise<void>* started);
  // Each answers false when the thread is to end.
  bool Handle(const PlayerMessage& message);
  bool SleepUntil(Clock::time_point deadline);
  bool SleepFor(std::chrono::milliseconds period) { return SleepUntil(Clock::now() + period); }
  bool WaitForMessage();
  bool QueueDepthRound();
  bool TimeStampRound();
  bool RestAfterFrame();
  // When the next picture is due: `scaled` microseconds after the reference tick.
  Clock::time_point DueAt(int64_t scaled) const {
    return reference_tick_ + std::chrono::microseconds(scaled / 1000 * 1000);
  }

  void ShowOneFrame();
  void ShowH264Frame();
  void ShowOtherFrame();
  bool Probe();
  bool PopFrame(int* length, uint32_t* identifier, uint64_t* time_stamp, uint64_t* next_time_stamp);
  bool DecodeFrame(int length, uint32_t identifier);
  // `again`: the picture shown last, nothing decoded since (paused).
  void Present(bool again = false);
  // Runs a call into the program (sink, draw or decoded-picture callback)
  // unless the player was told to stop.
  template <typename Call>
  void CallOut(Call&& call);
  void UpdateClocks(uint64_t time_stamp, uint64_t next_time_stamp);
  void InstallPendingCallback();
  VideoDecoder* Decoder() const { return decoder_view_.load(); }

  // The audio service decoder, under its lock.
  void ReleaseHeldAudio(uint64_t first_shown);
  void ServiceSetVolume(int volume);
  int ServiceFrames();
  void ServicePositions(uint64_t* first, uint64_t* second);

  FrameQueue queue_;
  PlayerMessages messages_;
  std::unique_ptr<uint8_t[]> frame_;  // the popped frame; exists while the thread runs

  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex callout_lock_;  // held while calling into the program
  std::atomic<bool> silenced_{false};
  // The decoder's picture has been presented since it was decoded (thread).
  bool presented_last_decode_ = false;

  QZ_MEDIA_WINDOW window_ = nullptr;
  int mode_ = 0;
  uint32_t model_ = 0, stream_type_ = 0;
  int channel_ = 0;
  std::atomic<int> volume_{-1};
  std::atomic<int> target_{5};
  std::atomic<int> audio_option_{0};

  std::unique_ptr<VideoDecoder> decoder_;
  std::atomic<VideoDecoder*> decoder_view_{nullptr};
  std::atomic<int> brightness_{VideoDecoder::kStartBrightness};
  std::atomic<int> contrast_{VideoDecoder::kStartContrast};
  std::atomic<bool> ready_{false};
  int shown_width_ = 0, shown_height_ = 0;

  std::atomic<uint64_t> current_{0}, next_{0};
  std::atomic<uint64_t> clock_current_{0}, clock_next_{0};  // as given to the audio service
  // Flushes so far, and their count when the thread popped its last frame:
  // UpdateClocks takes the times of no frame popped before a flush. The
  // clocks' lock orders the flush's reset and count against that update.
  std::mutex clock_lock_;
  std::atomic<uint64_t> flushes_{0};
  uint64_t popped_after_flush_ = 0;  // thread
  Clock::time_point reference_tick_{};
  Clock::time_point last_present_{};
  bool audio_frames_seen_ = false;

  std::atomic<bool> paused_{false};
  std::atomic<bool> step_request_{false};
  std::atomic<bool> audio_lock_{false};
  std::atomic<int> rate_{0};

  std::mutex sound_lock_;  // opening and closing the sound
  std::atomic<bool> sound_open_{false};
  mutable std::mutex service_lock_;
  void* service_ = nullptr;
  // Audio for the service that came after a picture was fed but before the
  // first picture is shown, with how many pictures had been fed before it:
  // the clear at the first picture then keeps the audio that came with or
  // after that picture. Under service_lock_, as is audio_released_ (the
  // first picture was shown and audio goes straight to the service).
  struct HeldAudio {
    std::vector<uint8_t> block;
    int kind = 0;
    uint64_t time_stamp = 0;
    uint64_t pictures_before = 0;
  };
  std::deque<HeldAudio> held_audio_;
  bool audio_released_ = false;
  AudioDecodeRing ring_;
  WaveOutPlayer wave_{ring_};

  std::mutex callback_lock_;
  DecodedPictureCallback pending_callback_;
  bool callback_waiting_ = false;
  std::atomic<int> show_info_{0};

  VideoDisplay display_;
  Mpeg4Decoder mpeg4_;
};

}  // namespace viruzudo
