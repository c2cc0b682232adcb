// The file player's play controls: pause, single steps, rate and direction,
// frame interval and the three seeks.
#include <algorithm>

#include "viruzudo/recording/device_models.h"
#include "viruzudo/file_player.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {
namespace {

// Pacing interval (ms) by rate, forwards, from the file's own interval; 0
// for a rate outside -4..4.
int ForwardInterval(int rate, int normal) {
  // Positive rates give fixed periods; zero and negative rates are built from the file's own
  // interval. With 40 ms, rate 0 gives 40, rate -1 gives 80 and rate -4 gives 640.
  switch (rate) {
    case 0:
      return normal;
    case 1:
      return 500;
    case 2:
      return 333;
    case 3:
      return 250;
    case 4:
      return 200;
    case -1:
      return 2 * normal;
    case -2:
      return 4 * normal;
    case -3:
      return 8 * normal;
    case -4:
      return 16 * normal;
    default:
      return 0;
  }
}

// Backwards: one key frame per tick.
int BackwardInterval(int rate) {
  // There is no slow motion backwards: negative rates give 0, which SetRateDirection turns into
  // kFailed.
  switch (rate) {
    case 0:
      return 1000;
    case 1:
      return 500;
    case 2:
      return 250;
    case 3:
      return 125;
    case 4:
      return 62;
    default:
      return 0;
  }
}

constexpr int kSlowerBy = 100;  // 0x01000102 backwards: its interval + 100 ms

}  // namespace

int32_t FilePlayer::Pause(int flag) {
  std::lock_guard<std::mutex> control(control_lock_);
  return PauseInner(flag, false);
}

// Shared by the callers' Pause, the single steps and pacing itself. Any flag but 0 pauses, and a
// new call also ends a stall.
int32_t FilePlayer::PauseInner(int flag, bool from_pacing) {
  if (!manager_view_) return kNotServed;
  paused_ = flag != 0;
  saved_pause_ = flag;
  stalled_ = false;
  ForAllPlayers([&](ChannelPlayerInput& player) { player.SetPaused(flag != 0); });
  if (flag == 0) KickPacing();  // the reader thread reads on at once
  // Leaving single steps puts the rate back to 0 in the current direction and opens the sound
  // again, which the steps had stopped.
  if (flag == 0 && step_state_ != kNoStep) {
    step_state_ = kNoStep;
    // The pacing timer cannot be set again from its own tick: it keeps its period.
    SetRateDirection(0, direction_, !from_pacing);
    ForAllPlayers([&](ChannelPlayerInput& player) {
      player.OpenSound();
      player.Post(kMsgPauseEnded, flag);
    });
  }
  return kOk;
}

int32_t FilePlayer::Step(bool backward) {
  std::lock_guard<std::mutex> control(control_lock_);
  std::lock_guard<std::mutex> feed(feed_lock_);
  return StepInner(backward);
}

int32_t FilePlayer::NextFrame() { return PauseAndStep(false); }

int32_t FilePlayer::PrevFrame() { return PauseAndStep(true); }

int32_t FilePlayer::PauseAndStep(bool backward) {
  std::lock_guard<std::mutex> control(control_lock_);
  // Paused first, so that normal playback is held before the step is fetched. Without a manager
  // the pause fails and no step is tried.
  const int32_t status = PauseInner(1, false);
  if (status != kOk) return status;
  std::lock_guard<std::mutex> feed(feed_lock_);
  return StepInner(backward);
}

// Fetches the data for one picture and then asks the players to show it. The caller holds the feed
// lock, since the reader and the buffer are used directly.
int32_t FilePlayer::StepInner(bool backward) {
  if (!manager_ || !reader_.IsOpen()) return kNotServed;
  ForAllPlayers([](ChannelPlayerInput& player) { player.StopFileAudio(2); });
  audio_lock_for_steps_ = !backward;
  if (backward) {
    if (step_state_ != kSteppedBackward) {
      // Done only when the direction changes: frames queued for forward play would be shown in the
      // wrong order. Further backward steps find the queues already turned.
      FlushMaskPlayers();
      step_state_ = kSteppedBackward;
    }
    reader_.SkipRelative(LargestSizeHint(), true);
    int64_t size = 0;
    if (!reader_.FindVideoChunk(true, &size)) {
      // No earlier video chunk was found: this is treated as an end of the file, and the players
      // are not asked for a step.
      EndOfFile();
      return kOk;
    }
    const int64_t start = reader_.CurrentPosition();
    // The chunk plus 256 bytes, limited to the buffer: 50000 bytes ask for 50256, while 400000 ask
    // for 307200.
    int n = static_cast<int>(std::min<int64_t>(size + kChunkExtra, static_cast<int64_t>(kReadBufferBytes)));
    reader_.Read(buffer_.get(), &n);
    // Reading moved the position past the chunk. It goes back to the chunk's start, so the next
    // backward step searches before this picture and does not find it again.
    reader_.SeekBytes(start, 0);
    manager_->ClearInput();
    if (n > 0) manager_->InputRaw(buffer_.get(), n);
  } else {
    bool held = false;
    if (step_state_ == kSteppedBackward) {
      FlushMaskPlayers();
    } else {
      // A player with more than 5 queued frames can step from its queue, so nothing is read: 6
      // frames hold the read back, 5 do not.
      ForMaskPlayers([&](ChannelPlayerInput& player) { held |= player.Queue().Count() > kStepHeldFrames; });
    }
    if (!held) {
      reader_.SkipRelative(LargestSizeHint(), false);
      int n = static_cast<int>(kReadBufferBytes);
      reader_.Read(buffer_.get(), &n);
      // Bytes left from the previous position must not be joined with the new block.
      manager_->ClearInput();
      if (n > 0) manager_->InputRaw(buffer_.get(), n, true);
    }
    step_state_ = kSteppedForward;
  }
  AskMaskPlayersForStep(true);
  return kOk;
}

int32_t FilePlayer::SetRate(int rate) {
  std::lock_guard<std::mutex> control(control_lock_);
  return SetRateDirection(rate, direction_);
}

int32_t FilePlayer::SetDirection(int direction) {
  std::lock_guard<std::mutex> control(control_lock_);
  return SetRateDirection(rate_, direction);
}

int32_t FilePlayer::SetRateDirection(int rate, int direction, bool restart_timer) {
  if (!manager_view_) return kNotServed;
  const uint32_t model = model_;
  // These models leave the pacing timer, the interval and direction_ as they are. The answer is
  // then kRateByPlayers, which is 1 and not kOk, though the rate was applied.
  if (RateByPlayers(model)) {
    rate_ = rate;
    ForAllPlayers([&](ChannelPlayerInput& player) {
      player.StopFileAudio(rate != 0 ? 1 : 0);
      player.SetRate(rate);
    });
    fast_ = rate > 3 || direction == kBackward;
    return kRateByPlayers;
  }
  const bool forward = direction == kForward;
  const int interval = forward ? ForwardInterval(rate, normal_interval_) : BackwardInterval(rate);
  // Tested before anything is changed, so a refused rate leaves the old rate, interval and
  // direction in force.
  if (interval <= 0) return kFailed;
  if (forward) fast_ = rate > 0;
  if (model == kModel102) {
    // With a normal interval of 40 ms the players are told 140 backwards, which differs from 40
    // and so closes the sound. The timer still gets the interval from the table.
    const int told = forward ? interval : normal_interval_ + kSlowerBy;
    TellPlayersInterval(told);
  } else {
    TellPlayersInterval(interval);
  }
  current_interval_ = interval;
  // A rate used backwards is not stored, so a return to forwards goes on with the last forward
  // rate.
  if (forward) rate_ = rate;
  direction_ = direction;
  return restart_timer ? RestartPacingTimer() : kOk;
}

// The interval itself is not passed on; it only decides which sound message is posted. With no
// sound open there is nothing to do.
void FilePlayer::TellPlayersInterval(int interval) {
  // Sound plays only at the file's own pace: the ring is emptied and the
  // sound the user opened is closed at any other interval and opened again
  // at the normal one.
  StreamDecoderManager* manager = manager_view_;
  if (!manager || !manager->sound_open()) return;
  const uint32_t message = interval == normal_interval_ ? kMsgOpenSound : kMsgCloseSound;
  const bool only_first = model_ == kModel102;
  manager->ForEachPlayer([&](int slot, ChannelPlayerInput& player) {
    if (only_first ? slot != 0 : !IsMaskSlot(slot)) return;
    player.ClearAudio(false);
    player.Post(message);
  });
}

int32_t FilePlayer::SetFrameInterval(int ms) {
  if (ms < kMinInterval || ms > kMaxInterval) return kBadArgument;
  std::lock_guard<std::mutex> control(control_lock_);
  if (!manager_view_) return kNotServed;
  TellPlayersInterval(model_ == kModel102 && direction_ != kForward ? normal_interval_ + kSlowerBy : ms);
  // The rate and direction stay as they were; normal_interval_ is untouched too, so choosing the
  // file's own interval brings the sound back.
  current_interval_ = ms;
  return RestartPacingTimer();
}

template <typename Seek>
int32_t FilePlayer::RunSeek(Seek&& seek, bool find_key_frame) {
  // Raised before waiting for the feed lock, so a paused pacing wait ends, and lowered while the
  // lock is still held.
  seeking_ = true;
  int32_t status = kOk;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    status = seek();
    if (status == kOk && manager_) {
      // A byte position may fall in the middle of a picture, so the reader moves on to a key
      // frame. Seeks by chunks or time pass false and skip this.
      if (find_key_frame) reader_.FindKeyFrameFromHere(nullptr);
      manager_->ClearInput();
      ForAllPlayers([](ChannelPlayerInput& player) {
        // Old frames and sound go before the players are woken, so nothing from the previous
        // position is played after the seek.
        player.Flush();
        player.ClearAudio(true);
        player.Post(kMsgWakeAfterSeek);
        player.RequestStep(true);
      });
      paused_ = false;
    }
    seeking_ = false;
  }
  // Kicked after the feed lock is released, so pacing can read from the new position at once.
  if (status == kOk) KickPacing();
  return status;
}

int32_t FilePlayer::SeekBytes(int64_t value, int origin) {
  std::lock_guard<std::mutex> control(control_lock_);
  return SeekBytesLocked(value, origin);
}

int32_t FilePlayer::SeekBytesLocked(int64_t value, int origin) {
  const int32_t status = RunSeek([&] { return reader_.SeekBytes(value, origin); }, true);
  // A refused position, for example while a growing file is not open yet, is kept for its start.
  if (status != kOk) saved_position_ = value;
  return status;
}

int32_t FilePlayer::SeekChunks(int count, int origin) {
  std::lock_guard<std::mutex> control(control_lock_);
  return RunSeek([&] { return reader_.SeekChunks(count, origin); }, false);
}

int32_t FilePlayer::SeekTime(const uint8_t* time6) {
  if (!time6) return kBadArgument;
  ClockTime target;
  // Copied before the lock is taken, so the caller's bytes are not needed while waiting. The
  // caller must supply as many bytes as a ClockTime holds.
  std::copy(time6, time6 + target.size(), target.begin());
  std::lock_guard<std::mutex> control(control_lock_);
  return RunSeek([&] { return reader_.SeekTime(target) ? kOk : kFailed; }, false);
}

}  // namespace viruzudo
