// Files still being written: the announced total length, and the thread
// that waits for the file's first bytes, then opens and starts it and
// applies what the controls left for it.
#include "viruzudo/file_player.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {

int32_t FilePlayer::SetGrowing(int64_t total_length, const char* path, int mode) {
  std::lock_guard<std::mutex> control(control_lock_);
  if (stopped_) return kFailed;
  if (growing_active_) return kOk;  // the thread is waiting for the data
  expected_total_ = total_length;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    reader_.SetGrowing(total_length);
    reader_.SetGrowingPath(path);
  }
  if (total_length == RecordedFileReader::kGrowingUnannounced) return kOk;
  if (opened_) return kOk;  // already playing: only the length changes
  mode_ = mode;
  if (growing_thread_.joinable()) growing_thread_.join();  // done with its work
  {
    std::lock_guard<std::mutex> wait(wait_lock_);
    growing_stop_ = false;
  }
  growing_active_ = true;
  try {
    growing_thread_ = std::thread(&FilePlayer::GrowingThread, this);
  } catch (...) {
    growing_active_ = false;
    return kThreadStart;
  }
  return kOk;
}

bool FilePlayer::GrowingWait(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> wait(wait_lock_);
  return !wait_wake_.wait_for(wait, period, [this] { return growing_stop_.load(); });
}

void FilePlayer::StopGrowingThread() {
  {
    std::lock_guard<std::mutex> wait(wait_lock_);
    growing_stop_ = true;
  }
  wait_wake_.notify_all();
  if (growing_thread_.joinable() && growing_thread_.get_id() != std::this_thread::get_id())
    growing_thread_.join();
  growing_active_ = false;
}

void FilePlayer::GrowingThread() {
  for (int round = 0;; ++round) {
    if (round % kGrowingCheckEvery == 0) {
      std::lock_guard<std::mutex> feed(feed_lock_);
      if (reader_.LongEnough()) break;
    }
    if (!GrowingWait(kThreadRound)) {
      growing_active_ = false;
      return;
    }
  }
  {
    std::lock_guard<std::mutex> control(control_lock_);
    if (growing_stop_) {
      growing_active_ = false;
      return;
    }
    const std::string path = path_;
    const int32_t status = OpenLocked(path.c_str());
    if (status != kOk) {
      Report(QZ_DVR_MEDIA_PLAY_OPEN_FAIL, status);
    } else {
      // The saved position and pause are taken before the players start, so
      // they never show pictures from before the position or past the pause.
      if (saved_position_ > 0) SeekBytesLocked(saved_position_, 0);
      const bool pause = saved_pause_ == 1;
      if (pause) paused_ = true;
      StartLocked(saved_windows_, mode_);
      if (pause && PauseInner(1, false) == kOk) {
        std::lock_guard<std::mutex> feed(feed_lock_);
        StepInner(false);
      }
      if (rate_ != 0) SetRateDirection(rate_, saved_direction_);
    }
  }
  growing_active_ = false;
}

}  // namespace viruzudo
