// One instance of the player engine: the controls behind the QZ_PLAYER_*
// calls, the file it has open, and the play thread that reads, decodes,
// paces and shows it. Every control takes the engine lock briefly and wakes
// the play thread; none waits for the state callback, which the notifier
// thread calls outside the lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kvplayer_sdk.h"
#include "playersdk/media_source.h"
#include "playersdk/state_notifier.h"

extern "C" {
struct AVFrame;
}

namespace playersdk {

class AudioOutput;
class VideoDecoder;

class PlayerEngine {
 public:
  PlayerEngine();
  ~PlayerEngine();
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  int32_t Start();
  // Closes the file and stops the notifier; refused from the callback.
  int32_t Shutdown();

  int32_t SetStateCallback(QZ_PLAYER_STATE_CALLBACK callback, void* user);
  int32_t GetVolume(uint32_t* left, uint32_t* right);
  int32_t SetVolume(uint32_t left, uint32_t right);
  int32_t SetMute(int mute);
  int32_t GetMediaAttr(PLAYER_MEDIA_ATTR* attr);
  int32_t SetMediaAttr(const PLAYER_MEDIA_ATTR* attr);
  int32_t SetWindow(void* window);
  int32_t OpenFile(const char* path);
  int32_t GetFileAttr(PLAYER_FILE_ATTR* attr);
  int32_t CloseFile();
  int32_t Stop();
  int32_t Pause();
  int32_t Play();
  int32_t Fast();
  int32_t Slow();
  int32_t OneByOne();
  int32_t GetPlayPos(uint32_t* position);
  int32_t SetPlayPos(uint32_t position);
  int32_t GetState(uint32_t* state);
  int32_t SnapBmp(unsigned char* buffer, uint32_t* size);

  static constexpr int kFastestStep = 3;  // 8x

 private:
  struct Session;
  void SetStateLocked(uint32_t state);
  void Wake();  // under the lock
  void Run(Session* session);
  void ClearWindow();
  int32_t CheckOpen() const;  // under the lock
  int32_t CloseFileLocked();  // under the file lock

  // Opening and closing, one at a time (never held while waiting for the
  // notifier); the notifier is stopped once, under its own lock.
  std::mutex file_lock_;
  std::mutex stop_lock_;
  std::mutex lock_;
  std::condition_variable wake_;
  uint64_t generation_ = 0;  // changes whenever the play thread must look again
  bool shut_down_ = false;
  uint32_t state_ = QZ_PLAYER_STATE_NONE;
  int speed_step_ = 0;  // 0 1x, 1 2x, 2 4x, 3 8x
  int steps_ = 0;       // single frames still to show
  bool seek_pending_ = false;
  bool seek_shows_ = false;  // the picture found is shown even when not playing
  int64_t seek_target_ = 0;
  bool at_end_ = false;      // the next Play starts again from the beginning
  uint32_t position_ = 0;
  bool muted_ = false;
  uint16_t volume_[2] = {0xFFFF, 0xFFFF};
  PLAYER_MEDIA_ATTR media_{};
  void* window_ = nullptr;
  std::unique_ptr<Session> session_;
  std::thread thread_;

  std::mutex snapshot_lock_;
  AVFrame* last_shown_ = nullptr;

  StateNotifier notifier_;
};

}  // namespace playersdk
