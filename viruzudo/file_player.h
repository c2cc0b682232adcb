// The object behind a file decoder handle: plays a recorded stream file
// through the same demultiplexer and channel players as live video. It reads
// the file in blocks and feeds them as raw stream bytes, paced by a timer or
// a reader thread so that the players' queues stay filled but short, and
// offers pause, single steps both ways, rates, a free frame interval, a
// backward direction, seeks by byte position, chunk count or clock time, and
// playback of a file still being written (a growing file, played while a
// recording is downloaded). Progress goes out as play-status records through
// the play-status notifier.
//
// The values the play controls leave for a growing file's start (saved
// position, pause and direction) are kept here, per handle.
//
// Threads and locks: controls run on the caller's thread under the control
// lock; the pacing timer's ticks and the reader thread read and feed; the
// growing-file thread waits for a growing file's data and then opens and
// starts it. One lock (the feed lock) guards the reader and every read and
// feed, whoever does it. Order: control lock, then feed lock, then the
// manager's locks. Pacing never takes the control lock; stop and close end
// and join every thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "viruzudo/channel_player_input.h"
#include "viruzudo/media_timer.h"
#include "viruzudo/play_status_notifier.h"
#include "viruzudo/recording/recorded_file_reader.h"
#include "viruzudo/stream_decoder_manager.h"

namespace viruzudo {

class FilePlayer {
 public:
  static constexpr std::size_t kReadBufferBytes = 307200;
  static constexpr int kTickBlock = 102400;    // read by a pacing tick
  static constexpr int kThreadBlock = 25600;   // read by the reader thread
  static constexpr int kTickQueueLow = 25;     // a tick reads below this many queued frames
  static constexpr int kThreadQueueLow = 10;   // the reader thread reads below this
  static constexpr int kThreadPlayerFull = 9;  // ... and stops when a player holds more
  static constexpr int kStepHeldFrames = 5;    // a forward step only asks when a player holds more
  static constexpr int kChunkExtra = 256;      // read past a chunk fetched alone
  static constexpr int64_t kIndexScanBytes = 2001 * 4096;
  static constexpr int64_t kTickResumeGrowth = 1048576;
  static constexpr int64_t kThreadResumeGrowth = 314573;  // more than 0.3 x 1048576 bytes
  static constexpr int64_t kStallAbove = 314572;          // announced lengths above 0.3 MB stall
  static constexpr int kForward = 2, kBackward = 3;
  static constexpr int kMinInterval = 2, kMaxInterval = 20000;
  static constexpr int kMinRate = -4, kMaxRate = 4;
  static constexpr int kWindows = 4;
  static constexpr std::chrono::milliseconds kEndPause{500};
  static constexpr std::chrono::milliseconds kThreadRound{10};
  static constexpr std::chrono::milliseconds kEndRound{5};
  static constexpr int kGrowingCheckEvery = 20;  // rounds of 10 ms
  // SetRate on models whose players apply the rate answers this.
  static constexpr int32_t kRateByPlayers = 1;

  explicit FilePlayer(ChannelPlayerFactory factory = ChannelPlayerFactorySlot(),
                      PlayStatusNotifier* notifier = nullptr);
  ~FilePlayer();
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  // Opens the file (for a growing file not yet announced: records the path,
  // 0). Starts pacing.
  int32_t Open(const char* path);
  int32_t Start(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode);
  int32_t Stop();

  // Sound: `mask` names the channel by its lowest set bit (0 = channel 0).
  int32_t OpenSound(int mask);
  int32_t CloseSound(int mask);
  int32_t SetVolume(int mask, int volume);

  int32_t Pause(int flag);
  int32_t Step(bool backward);
  int32_t NextFrame();
  int32_t PrevFrame();
  int32_t SetRate(int rate);
  int32_t SetDirection(int direction);
  int32_t SetFrameInterval(int ms);
  int32_t SeekBytes(int64_t value, int origin);
  int32_t SeekChunks(int count, int origin);
  int32_t SeekTime(const uint8_t* time6);
  // The announced total length of a growing file (3: announced later).
  int32_t SetGrowing(int64_t total_length, const char* path, int mode);

  void SetDrawCallback(void* decoder, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback, void* user);
  void SetPlayStatusCallback(void* user, QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback);

  // Settings routed to the players (0x80FF0000 without a player).
  int32_t SetText(int channel, int enable, const unsigned char* text, int position_mode, int value);
  int32_t SetBrightness(int channel, unsigned value);
  int32_t SetContrast(int channel, int value);
  int32_t SetShowInfo(int show);
  int32_t RouteDecodedPictureCallback(void* decoder, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                                      void* user);

  // The byte position to apply when a growing file's data arrives.
  void SavePosition(int64_t position) { saved_position_ = position; }
  void SavePause(int pause) { saved_pause_ = pause; }
  void SaveDirection(int direction) { saved_direction_ = direction; }

  // For tests.
  bool playing() const { return playing_; }
  bool opened() const { return opened_; }
  bool paused() const { return paused_; }
  bool stalled() const { return stalled_; }
  bool fast() const { return fast_; }
  int direction() const { return direction_; }
  int current_interval() const { return current_interval_; }
  int normal_interval() const { return normal_interval_; }
  int step_state() const { return step_state_; }
  int64_t saved_position() const { return saved_position_; }
  int saved_pause() const { return saved_pause_; }
  uint16_t channel_mask() const { return mask_; }
  bool growing_thread_active() const { return growing_active_; }
  bool pacing_timer_resting() const { return pacing_timer_.Held(); }
  int64_t position();
  StreamDecoderManager* manager() const { return manager_view_.load(); }

 private:
  enum StepState { kNoStep = 0, kSteppedForward = 1, kSteppedBackward = 2 };

  // Under the control lock.
  int32_t OpenLocked(const char* path);
  int32_t StartLocked(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode);
  int32_t StartChannels(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode, bool* any_started);
  void FeedChannelRecord(int channel);
  int32_t SetRateDirection(int rate, int direction, bool restart_timer = true);
  void TellPlayersInterval(int interval);
  int32_t RestartPacingTimer();
  int32_t SeekBytesLocked(int64_t value, int origin);
  // Runs a seek of the reader with pacing held off; on success the players
  // start again from the new position.
  template <typename Seek>
  int32_t RunSeek(Seek&& seek, bool find_key_frame);

  // Pacing (the tick and the reader thread), under the feed lock where noted.
  void StopPacing();
  static void PacingTick(void* self);
  void Tick();
  void ReaderThread();
  bool ReaderRound();
  void IndexStep();         // feed lock
  int ReadBlock(int size);  // feed lock; the bytes read and fed
  bool EndOfFile();         // feed lock; true when it was the end
  void FetchOneChunk();     // feed lock
  bool ReaderAtLength();    // feed lock
  int64_t DiskSize();
  // Pause, steps and flushes also run from pacing (no control lock).
  int32_t PauseInner(int flag, bool from_pacing);
  int32_t StepInner(bool backward);  // feed lock
  int32_t PauseAndStep(bool backward);
  void FlushMaskPlayers();
  void AskMaskPlayersForStep(bool close_sound);
  void PostToWakeSlots(uint32_t message, intptr_t parameter = 0);
  void WakePlayers();
  int LargestQueue();
  // Whether any player, of the mask or not, holds more than `frames` frames.
  // The reader thread stops feeding on it: every chunk goes to the player
  // started last, which for 0x01000205 is slot 0's whatever stream the file
  // names, so a full player outside the mask must hold the reading back too.
  bool SomePlayerHolds(int frames);
  int64_t LargestSizeHint();
  void ForMaskPlayers(const std::function<void(ChannelPlayerInput&)>& use);
  void ForAllPlayers(const std::function<void(ChannelPlayerInput&)>& use);
  // Waits `period` unless pacing is stopped (false) or kicked.
  bool PacingWait(std::chrono::milliseconds period);
  // Waits while paused (not stalled) until the pause ends, a seek starts,
  // pacing is kicked or stopped (false).
  bool PausedWait();
  // Ends the reader thread's wait at once and releases a resting pacing
  // timer (after a seek, at the end of a pause, at a stall).
  void KickPacing();

  // Growing files.
  void GrowingThread();
  void StopGrowingThread();
  bool GrowingWait(std::chrono::milliseconds period);
  bool Growing() const { return expected_total_ != 0; }

  void Report(int32_t code, int64_t value);
  void DeliverTime(int32_t code, const ClockTime& time);
  int SoundChannel(int mask) const;
  bool IsMaskSlot(int slot) const;

  const ChannelPlayerFactory factory_;
  PlayStatusNotifier* const notifier_;

  std::mutex control_lock_;
  std::mutex feed_lock_;
  RecordedFileReader reader_;                      // feed lock
  std::unique_ptr<uint8_t[]> buffer_;              // feed lock
  std::unique_ptr<StreamDecoderManager> manager_;  // made once, at open
  std::atomic<StreamDecoderManager*> manager_view_{nullptr};

  MediaTimer pacing_timer_;
  std::thread reader_thread_;
  std::thread growing_thread_;
  std::mutex wait_lock_;
  std::condition_variable wait_wake_;
  std::atomic<bool> pacing_stop_{false};   // changed under the wait lock
  std::atomic<bool> growing_stop_{false};  // changed under the wait lock
  bool kick_ = false;                      // wait lock
  std::atomic<bool> interrupt_{false};
  std::atomic<bool> growing_active_{false};

  std::atomic<uint32_t> model_{0};
  std::atomic<uint16_t> mask_{0};
  std::atomic<bool> playing_{false}, opened_{false}, paused_{false}, seeking_{false};
  std::atomic<bool> stopped_{false};  // by Stop: stays closed
  std::atomic<bool> fast_{false}, stalled_{false}, audio_lock_for_steps_{false};
  std::atomic<int> normal_interval_{kDefaultFrameInterval}, current_interval_{kDefaultFrameInterval};
  std::atomic<int> rate_{0}, direction_{kForward}, step_state_{kNoStep};
  std::array<std::atomic<bool>, StreamDecoderManager::kSlots> sound_wanted_{};
  std::atomic<int64_t> last_read_position_{0};
  std::atomic<int64_t> expected_total_{0};
  std::atomic<int> mode_{3};
  std::array<QZ_MEDIA_WINDOW, kWindows> saved_windows_{};  // control lock
  bool windows_saved_ = false;                             // control lock
  std::string path_;                                       // control lock

  std::atomic<int64_t> saved_position_{0};
  std::atomic<int> saved_pause_{0};
  std::atomic<int> saved_direction_{kForward};

  mutable std::mutex callback_lock_;
  QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK status_callback_ = nullptr;
  void* status_user_ = nullptr;
  DrawCallback draw_;  // callback lock
  int volume_ = -1;    // callback lock; -1 until set
};

}  // namespace viruzudo
