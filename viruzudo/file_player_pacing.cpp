// The file player's pacing: the ticks of its timer and the reader thread
// read the file block by block and feed the demultiplexer while the players'
// queues run low; reading without data is the end of the file or, for a
// growing file, a wait for data (stalling playback when it lasts).
#include <sys/stat.h>

#include <algorithm>

#include "viruzudo/recording/device_models.h"
#include "viruzudo/file_player.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {

void FilePlayer::StopPacing() {
  {
    std::lock_guard<std::mutex> wait(wait_lock_);
    pacing_stop_ = true;
  }
  interrupt_ = true;
  wait_wake_.notify_all();
  pacing_timer_.Kill();
  if (reader_thread_.joinable()) reader_thread_.join();
}

int32_t FilePlayer::RestartPacingTimer() {
  return pacing_timer_.Set(current_interval_, &FilePlayer::PacingTick, this);
}

bool FilePlayer::PacingWait(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> wait(wait_lock_);
  wait_wake_.wait_for(wait, period, [this] { return pacing_stop_ || kick_; });
  kick_ = false;
  return !pacing_stop_;
}

bool FilePlayer::PausedWait() {
  // A paused player reads nothing until it resumes, is stepped past the
  // pause or seeks (each kicks), or stalls for lack of data: then the file
  // on disk is watched again every round.
  std::unique_lock<std::mutex> wait(wait_lock_);
  wait_wake_.wait(wait, [this] { return pacing_stop_ || kick_ || !paused_ || stalled_ || seeking_; });
  kick_ = false;
  return !pacing_stop_;
}

void FilePlayer::KickPacing() {
  {
    std::lock_guard<std::mutex> wait(wait_lock_);
    kick_ = true;
  }
  wait_wake_.notify_all();
  pacing_timer_.Release();
}

int64_t FilePlayer::DiskSize() {
  struct stat st {};
  if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool FilePlayer::IsMaskSlot(int slot) const {
  if (model_ == kModel102) return slot < kWindows;
  return (mask_ & (1u << slot)) != 0;
}

void FilePlayer::ForMaskPlayers(const std::function<void(ChannelPlayerInput&)>& use) {
  if (StreamDecoderManager* manager = manager_view_)
    manager->ForEachPlayer([&](int slot, ChannelPlayerInput& player) {
      if (IsMaskSlot(slot)) use(player);
    });
}

void FilePlayer::ForAllPlayers(const std::function<void(ChannelPlayerInput&)>& use) {
  if (StreamDecoderManager* manager = manager_view_)
    manager->ForEachPlayer([&](int, ChannelPlayerInput& player) { use(player); });
}

void FilePlayer::WakePlayers() {
  // Players wait for data rather than poll their queues.
  ForAllPlayers([](ChannelPlayerInput& player) { player.Post(kMsgDataArrived); });
}

void FilePlayer::PostToWakeSlots(uint32_t message, intptr_t parameter) {
  const int last = model_ == kModel102 ? 1 : kWindows;
  if (StreamDecoderManager* manager = manager_view_)
    manager->ForEachPlayer([&](int slot, ChannelPlayerInput& player) {
      if (slot < last) player.Post(message, parameter);
    });
}

int FilePlayer::LargestQueue() {
  int q = 0;
  ForMaskPlayers([&](ChannelPlayerInput& player) { q = std::max(q, player.Queue().Count()); });
  return q;
}

bool FilePlayer::SomePlayerHolds(int frames) {
  bool holds = false;
  ForAllPlayers([&](ChannelPlayerInput& player) { holds |= player.Queue().Count() > frames; });
  return holds;
}

int64_t FilePlayer::LargestSizeHint() {
  int64_t hint = 0;
  ForMaskPlayers([&](ChannelPlayerInput& player) { hint = std::max(hint, player.Queue().SizeHint()); });
  return hint;
}

void FilePlayer::FlushMaskPlayers() {
  ForMaskPlayers([](ChannelPlayerInput& player) {
    player.Flush();
    player.ClearAudio(true);
  });
}

void FilePlayer::AskMaskPlayersForStep(bool close_sound) {
  const bool audio_lock = audio_lock_for_steps_;
  ForMaskPlayers([&](ChannelPlayerInput& player) {
    if (close_sound) player.Post(kMsgCloseSound);
    player.RequestStep(audio_lock);
  });
}

bool FilePlayer::ReaderAtLength() { return reader_.CurrentPosition() >= reader_.Length(); }

int FilePlayer::ReadBlock(int size) {
  int n = std::min<int>(size, static_cast<int>(kReadBufferBytes));
  if (!reader_.Read(buffer_.get(), &n)) n = 0;
  const int64_t position = reader_.CurrentPosition();
  last_read_position_ = position;
  if (n > 0) {
    Report(QZ_DVR_MEDIA_PLAY_POS, position);
    manager_->InputRaw(buffer_.get(), n);
    WakePlayers();
    return n;
  }
  if (!Growing()) {
    if (position >= reader_.Length()) EndOfFile();
    return 0;
  }
  if (position >= expected_total_ - RecordedFileReader::kGrowingMargin) {
    EndOfFile();
    return 0;
  }
  Report(QZ_DVR_MEDIA_PLAY_WAIT_DATA, 0);
  if (expected_total_ > kStallAbove && !stalled_) {
    Report(QZ_DVR_MEDIA_PLAY_STALL, 0);
    PauseInner(1, true);
    stalled_ = true;
    KickPacing();  // the reader thread watches the disk again
  }
  return 0;
}

bool FilePlayer::EndOfFile() {
  if (Growing() && direction_ == kForward &&
      last_read_position_ < expected_total_ - RecordedFileReader::kGrowingMargin)
    return false;
  saved_position_ = 0;
  saved_pause_ = 0;
  // The demultiplexer waits for more bytes before it cuts a short tail;
  // there are none to come.
  manager_->DrainInput();
  WakePlayers();
  Report(QZ_DVR_MEDIA_PLAY_END, 0);
  return true;
}

void FilePlayer::FetchOneChunk() {
  FlushMaskPlayers();
  int64_t size = 0;
  if (!reader_.FindVideoChunk(false, &size)) {
    EndOfFile();
    return;
  }
  const int64_t start = reader_.CurrentPosition();
  int n = static_cast<int>(std::min<int64_t>(size + kChunkExtra, static_cast<int64_t>(kReadBufferBytes)));
  if (!reader_.Read(buffer_.get(), &n) || n <= 0) return;
  manager_->ClearInput();
  manager_->InputRaw(buffer_.get(), n);
  reader_.SeekBytes(start + size, 0);
  AskMaskPlayersForStep(true);
}

void FilePlayer::PacingTick(void* self) { static_cast<FilePlayer*>(self)->Tick(); }

void FilePlayer::Tick() {
  if (!playing_ || seeking_) return;
  bool end = false;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    if (!playing_ || !reader_.IsOpen()) return;
    if (stalled_) {
      const int64_t disk = DiskSize();
      if (disk > last_read_position_ + kTickResumeGrowth || disk >= expected_total_) {
        PauseInner(0, true);
        stalled_ = false;
      }
    }
    // Paused: the players show their last picture on their own, so a tick
    // has nothing to tell them, and the timer rests until the pause ends, a
    // seek or a stall (each kicks pacing; a stall is watched every tick).
    if (paused_) {
      if (!stalled_) {
        pacing_timer_.Hold();
        if (!paused_ || stalled_) pacing_timer_.Release();  // it ended meanwhile
      }
      return;
    }
    if (direction_ == kBackward) {
      StepInner(true);
      return;
    }
    if (fast_) {
      FetchOneChunk();
      return;
    }
    if (LargestQueue() < 1 && ReaderAtLength()) {
      end = EndOfFile();
    } else {
      if (LargestQueue() < kTickQueueLow && ReadBlock(kTickBlock) == 0) return;
      PostToWakeSlots(kMsgDataArrived);
    }
  }
  if (end) PacingWait(kEndPause);
}

void FilePlayer::IndexStep() {
  const int64_t first = reader_.FirstKeyFrame(kIndexScanBytes);
  if (first < 0) return;
  reader_.SeekBytes(first, 0);
  Report(QZ_DVR_MEDIA_PLAY_FIRST_CHUNK, first);
}

void FilePlayer::ReaderThread() {
  for (;;) {
    if (!ReaderRound()) break;
    const bool idle = playing_ && paused_ && !stalled_ && !seeking_;
    if (!(idle ? PausedWait() : PacingWait(kThreadRound))) break;
  }
}

bool FilePlayer::ReaderRound() {
  std::unique_lock<std::mutex> feed(feed_lock_);
  if (!reader_.IsOpen()) return true;
  if (stalled_) {
    const int64_t disk = DiskSize();
    if (disk - last_read_position_ >= kThreadResumeGrowth || disk >= expected_total_) {
      Report(QZ_DVR_MEDIA_PLAY_STALL, 1);
      PauseInner(0, true);
      stalled_ = false;
    }
  }
  if (!playing_ || paused_ || seeking_) return true;
  // Backwards and fast, the timer's ticks fetch key frames one by one:
  // reading on here would mix the pictures.
  if ((direction_ == kBackward || fast_) && pacing_timer_.Running()) return true;
  const int q = LargestQueue();
  if (q <= 0 && ReaderAtLength()) {
    const bool end = EndOfFile();
    feed.unlock();
    if (end && !PacingWait(kEndPause)) return false;
    return PacingWait(kEndRound);
  }
  if (q >= kThreadQueueLow) return true;
  interrupt_ = false;
  while (!ReaderAtLength() && !interrupt_ && !seeking_ && !pacing_stop_) {
    if (SomePlayerHolds(kThreadPlayerFull) || ReadBlock(kThreadBlock) == 0) break;
  }
  return true;
}

}  // namespace viruzudo
