// The file player's life: open, start, stop, sound, settings and the
// play-status records. Pacing, play controls and growing files have files of
// their own (file_player_pacing.cpp, file_player_controls.cpp,
// file_player_growing.cpp).
#include "viruzudo/file_player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "viruzudo/recording/device_models.h"
#include "viruzudo/media_library_context.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {
namespace {

// Per-channel records at the start of a file: 32 bytes each; byte 16 = 0xAB
// marks one whose bytes 17..20 are fed to that channel's players.
constexpr int kChannelRecordBytes = 32;
// Four records of 32 bytes: the first 128 bytes of the file are looked at.
constexpr int kChannelRecords = 4;
constexpr uint8_t kChannelRecordMark = 0xAB;
constexpr int kChannelRecordChunkBytes = 24;

}  // namespace

// Without a notifier of its own the player shares the library context's, so its records carry the
// player as a tag and can be forgotten separately.
FilePlayer::FilePlayer(ChannelPlayerFactory factory, PlayStatusNotifier* notifier)
    : factory_(std::move(factory)),
      notifier_(notifier ? notifier : &MediaLibraryContext::Get().notifier()),
      buffer_(new uint8_t[kReadBufferBytes]) {}

// The growing-file thread goes first because it could still open and start the file. Stop returns
// early for a file that was opened but not started, so pacing is ended and the reader closed here
// once more.
FilePlayer::~FilePlayer() {
  StopGrowingThread();
  Stop();
  StopPacing();
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    reader_.Close();
  }
  // The manager (and with it every player) goes before the records of this
  // player are forgotten, so no record is posted afterwards.
  manager_view_ = nullptr;
  manager_.reset();
  notifier_->Forget(this);
}

int64_t FilePlayer::position() {
  std::lock_guard<std::mutex> feed(feed_lock_);
  return reader_.CurrentPosition();
}

int32_t FilePlayer::Open(const char* path) {
  std::lock_guard<std::mutex> control(control_lock_);
  return OpenLocked(path);
}

// Opens the reader, makes the manager if there is none, then starts the pacing the model needs.
// The caller holds the control lock; the feed lock is taken just around the reader's calls, in the
// order the header gives.
int32_t FilePlayer::OpenLocked(const char* path) {
  uint16_t mask = 0;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    const int32_t status = reader_.Open(path, &mask);
    if (status != kOk) return status;
    path_ = path;
    if (!reader_.IsOpen()) return kOk;  // a growing file announced later
  }
  Report(QZ_DVR_MEDIA_PLAY_CHANNELS, mask);
  uint32_t model = 0, stream_type = 0;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    model = reader_.ModelCode();
    stream_type = reader_.StreamTypeCode();
    // Model code 0 means no model could be told, and both the manager and the pacing depend on it,
    // so the file is closed again.
    if (model == 0) {
      reader_.Close();
      return kNotServed;
    }
    normal_interval_ = current_interval_ = reader_.FrameInterval();
  }
  mask_ = mask;
  model_ = model;
  // The manager is made once and kept through a stop. A draw callback or volume set before the
  // open was only stored, and is handed over here. The view is published last, so methods reading
  // it without the control lock find a configured manager.
  if (!manager_) {
    manager_ = std::make_unique<StreamDecoderManager>(model, stream_type, factory_);
    manager_->SetFileDriven(true);
    std::lock_guard<std::mutex> guard(callback_lock_);
    manager_->SetDrawCallback(draw_);
    if (volume_ >= 0) manager_->SetVolume(0, volume_);
    manager_view_ = manager_.get();
  }
  {
    std::lock_guard<std::mutex> wait(wait_lock_);
    // Cleared before any timer or thread starts; a flag left from an earlier stop would end the
    // new pacing at its first wait.
    pacing_stop_ = false;
  }
  interrupt_ = false;
  // Both timer kinds start the same pacing timer. The other two start the reader thread, one of
  // them after an index step, which runs before the thread exists.
  switch (FilePacingOf(model)) {
    case FilePacing::kOwnTimer:
    case FilePacing::kManagerTimer: {
      const int32_t status = RestartPacingTimer();
      if (status != kOk) {
        std::lock_guard<std::mutex> feed(feed_lock_);
        reader_.Close();
        return status;
      }
      break;
    }
    case FilePacing::kReaderThreadWithScan:
    case FilePacing::kReaderThread:
      if (FilePacingOf(model) == FilePacing::kReaderThreadWithScan) {
        std::lock_guard<std::mutex> feed(feed_lock_);
        IndexStep();
      }
      try {
        reader_thread_ = std::thread(&FilePlayer::ReaderThread, this);
      } catch (...) {
        // std::thread throws when the system gives no thread. The file is closed again and opened_
        // stays false, so a later start is refused.
        std::lock_guard<std::mutex> feed(feed_lock_);
        reader_.Close();
        return kThreadStart;
      }
      break;
  }
  opened_ = true;
  return kOk;
}

int32_t FilePlayer::Start(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode) {
  std::lock_guard<std::mutex> control(control_lock_);
  return StartLocked(windows, mode);
}

int32_t FilePlayer::StartLocked(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode) {
  if (stopped_) return kFailed;
  // A growing file whose data has not arrived: the windows wait for it.
  if (Growing() && !opened_) {
    // Only the first window is kept, copied into all four places.
    saved_windows_.fill(windows[0]);
    windows_saved_ = true;
    return kOk;
  }
  if (playing_) return kAlreadyRunning;
  ClockTime start{}, end{};
  int64_t length = 0;
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    if (!opened_ || !reader_.IsOpen() || !manager_) return kFailed;  // stopped: stays closed
    reader_.StartEnd(&start, &end, nullptr);
    length = reader_.Length();
  }
  // For a growing file the announced total is reported, since the length on disk is still short of
  // it. The length is posted through the notifier, while the two times below are delivered
  // directly on this thread.
  Report(QZ_DVR_MEDIA_PLAY_FILE_LENGTH, Growing() ? expected_total_.load() : length);
  DeliverTime(QZ_DVR_MEDIA_PLAY_START_TIME, start);
  DeliverTime(QZ_DVR_MEDIA_PLAY_END_TIME, end);

  bool any_started = false;
  const int32_t failed = StartChannels(windows, mode, &any_started);
  if (failed != kOk) return kFailed;
  // No channel failed, but none had a window either: playing_ stays false and a later start with
  // windows can still succeed.
  if (!any_started) return kNothingToDo;
  playing_ = true;
  Report(QZ_DVR_MEDIA_PLAY_START, 0);
  return kOk;
}

// Starts the channels that have a window and notes whether any started. One failing channel does
// not keep the others from being tried, but the result is then kFailed.
int32_t FilePlayer::StartChannels(const std::array<QZ_MEDIA_WINDOW, kWindows>& windows, int mode,
                                  bool* any_started) {
  const uint32_t model = model_;
  bool failed = false;
  auto start = [&](int channel, QZ_MEDIA_WINDOW window, int channel_mode) {
    const int32_t status = manager_->StartChannel(channel, window, channel_mode);
    if (status != kOk)
      failed = true;
    else
      *any_started = true;
    return status == kOk;
  };
  // Every chunk goes to the player started last: channels start from the
  // highest down, so that player is the lowest channel's, the one the sound,
  // the snapshot and the settings of channel 0 reach.
  if (model == kModel102) {
    for (int i = kWindows - 1; i >= 0; --i) {
      if (!windows[static_cast<std::size_t>(i)]) continue;
      if (start(i, windows[static_cast<std::size_t>(i)], 0) && sound_wanted_[static_cast<std::size_t>(i)])
        manager_->OpenSound(i);
    }
  } else if (model == kModel205) {
    if (windows[0]) start(0, windows[0], 0);
  } else {
    const uint16_t mask = mask_;
    int sound = -1;
    for (int i = StreamDecoderManager::kSlots - 1; i >= 0; --i) {
      // The mask has one bit per stream in the file. Mask 5 (binary 101) starts channel 2 and then
      // channel 0.
      if (!(mask & (1u << i))) continue;
      // Streams beyond the fourth share windows by remainder: bit 5 would take window 1.
      QZ_MEDIA_WINDOW window = windows[static_cast<std::size_t>(i % kWindows)];
      if (!window || !start(i, window, mode)) continue;
      FeedChannelRecord(i);
      // The loop runs downwards, so the last channel noted is the lowest one.
      if (sound_wanted_[static_cast<std::size_t>(i)]) sound = i;
    }
    // Sound asked for a channel before it started opens that channel (the
    // lowest of them: one channel has sound at a time).
    if (sound >= 0) manager_->OpenSound(sound);
    manager_->SetShowInfo(1);
  }
  return failed ? kFailed : kOk;
}

// Reads through a descriptor of its own, so the reader's position does not move. The record is
// optional: a channel above 3, a file that cannot be opened, one shorter than 128 bytes or a
// missing mark ends the method quietly.
void FilePlayer::FeedChannelRecord(int channel) {
  if (channel >= kChannelRecords) return;
  uint8_t head[kChannelRecordBytes * kChannelRecords] = {};
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof head)) return;
  // For channel 2 the record starts at byte 64, its mark is byte 80 and the four bytes taken are
  // 81 to 84.
  const uint8_t* record = head + channel * kChannelRecordBytes;
  if (record[16] != kChannelRecordMark) return;
  // A chunk no parse takes ('9' is no chunk kind): passed over as it is fed.
  uint8_t chunk[kChannelRecordChunkBytes] = {static_cast<uint8_t>('0' + channel), '9', 'd', 'c'};
  // The four bytes follow the four-byte tag; the last 16 bytes of the chunk stay zero.
  std::memcpy(chunk + 4, record + 17, 4);
  // Pacing has been running since the open and may be feeding at this moment; the lock keeps this
  // chunk from landing inside another feed.
  std::lock_guard<std::mutex> feed(feed_lock_);
  manager_->InputRaw(chunk, sizeof chunk);
}

int32_t FilePlayer::Stop() {
  // Joined before the control lock is taken: that thread opens and starts the file under the same
  // lock, and joining it while holding the lock could wait forever.
  StopGrowingThread();
  std::lock_guard<std::mutex> control(control_lock_);
  if (Growing() && !opened_) stopped_ = true;  // its data will not be waited for again
  if (!playing_) return kOk;
  stopped_ = true;
  // Pacing is ended before the reader closes, so no tick or thread reads on. It can be joined
  // under the control lock because pacing does not take that lock.
  StopPacing();
  {
    std::lock_guard<std::mutex> feed(feed_lock_);
    reader_.Close();
  }
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    status_callback_ = nullptr;
    status_user_ = nullptr;
  }
  rate_ = 0;
  saved_pause_ = 0;
  saved_position_ = 0;
  // Mirrors the start: model 102 uses the four window slots whatever the mask says, the others use
  // the mask's channels.
  if (model_ == kModel102) {
    for (int i = 0; i < kWindows; ++i) manager_->StopChannel(i);
  } else {
    const uint16_t mask = mask_;
    for (int i = 0; i < StreamDecoderManager::kSlots; ++i)
      if (mask & (1u << i)) manager_->StopChannel(i);
  }
  Report(QZ_DVR_MEDIA_PLAY_END, 0);  // the callback is gone: nobody receives it
  playing_ = false;
  opened_ = false;
  return kOk;
}

// Picks the lowest set bit: mask 6 (binary 110) gives channel 1, and mask 0 gives channel 0. Model
// 102 has its sound on channel 0 whatever the mask.
int FilePlayer::SoundChannel(int mask) const {
  if (model_ == kModel102) return 0;
  for (int i = 0; i < StreamDecoderManager::kSlots; ++i)
    if (mask & (1 << i)) return i;
  return 0;
}

int32_t FilePlayer::OpenSound(int mask) {
  std::lock_guard<std::mutex> control(control_lock_);
  const int channel = SoundChannel(mask);
  StreamDecoderManager* manager = manager_view_;
  bool exists = false, running = false;
  if (manager) {
    manager->ForEachPlayer([&](int slot, ChannelPlayerInput& player) {
      if (slot != channel) return;
      exists = true;
      running = player.IsRunning();
    });
  }
  if (!exists) {
    // The wish is remembered although the answer is kFailed; StartChannels opens the sound once
    // the channel runs.
    sound_wanted_[static_cast<std::size_t>(channel)] = true;
    return kFailed;
  }
  // Sound is opened only for a running player going forwards at the file's own interval. Otherwise
  // the call answers kOk and opens nothing.
  if (current_interval_ == normal_interval_ && direction_ == kForward && running)
    return manager->OpenSound(channel);
  return kOk;
}

int32_t FilePlayer::CloseSound(int mask) {
  std::lock_guard<std::mutex> control(control_lock_);
  const int channel = SoundChannel(mask);
  // Withdrawn before looking for the player, so a channel started later stays silent even though
  // this call answers kFailed.
  sound_wanted_[static_cast<std::size_t>(channel)] = false;
  StreamDecoderManager* manager = manager_view_;
  bool exists = false;
  if (manager) manager->ForEachPlayer([&](int slot, ChannelPlayerInput&) { exists |= slot == channel; });
  if (!exists) return kFailed;
  manager->CloseSound(channel);
  return kOk;
}

int32_t FilePlayer::SetVolume(int mask, int volume) {
  std::lock_guard<std::mutex> control(control_lock_);
  const int channel = SoundChannel(mask);
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    // Kept here too, because without a manager yet the value would be lost; OpenLocked passes it
    // on.
    volume_ = volume;
  }
  if (StreamDecoderManager* manager = manager_view_) {
    // Stored for players started later; posted to the channel's player.
    if (manager->SetVolume(channel, volume) != kOk)
      manager->ForEachPlayer([&](int slot, ChannelPlayerInput& player) {
        if (slot == channel) player.Post(kMsgVolume, volume);
      });
  }
  return kOk;
}

void FilePlayer::SetDrawCallback(void* decoder, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback, void* user) {
  // The control lock keeps an open from making the manager meanwhile: the callback either reaches
  // the manager here or is picked up from draw_ when it is made.
  std::lock_guard<std::mutex> control(control_lock_);
  std::lock_guard<std::mutex> guard(callback_lock_);
  draw_ = {decoder, callback, user};
  if (manager_) manager_->SetDrawCallback(draw_);
}

// Takes the callback lock alone, not the control lock, so it does not wait for a running control
// call.
void FilePlayer::SetPlayStatusCallback(void* user, QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  status_callback_ = callback;
  status_user_ = user;
}

int32_t FilePlayer::SetText(int channel, int enable, const unsigned char* text, int position_mode,
                            int value) {
  // The setters from here on read the atomic view instead of taking the control lock. A null view
  // means that no file has been opened yet.
  StreamDecoderManager* manager = manager_view_;
  return manager ? manager->SetText(channel, enable, text, position_mode, value) : kFailed;
}

int32_t FilePlayer::SetBrightness(int channel, unsigned value) {
  StreamDecoderManager* manager = manager_view_;
  return manager ? manager->SetBrightness(channel, value) : kFailed;
}

int32_t FilePlayer::SetContrast(int channel, int value) {
  StreamDecoderManager* manager = manager_view_;
  return manager ? manager->SetContrast(channel, value) : kFailed;
}

int32_t FilePlayer::SetShowInfo(int show) {
  if (StreamDecoderManager* manager = manager_view_) manager->SetShowInfo(show);
  // The answer is 1 with or without a manager.
  return 1;
}

int32_t FilePlayer::RouteDecodedPictureCallback(void* decoder, int channel,
                                                QZ_DVR_MEDIA_DEC_CALLBACK callback, void* user) {
  StreamDecoderManager* manager = manager_view_;
  return manager ? manager->RouteDecodedPictureCallback(decoder, channel, callback, user) : kBadArgument;
}

// Copies the callback now, so the record carries the one registered when it was posted, not one
// set later.
void FilePlayer::Report(int32_t code, int64_t value) {
  PlayStatusNotifier::Record record;
  record.tag = this;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    record.callback = status_callback_;
    record.user = status_user_;
  }
  record.code = code;
  // The record holds 32 bits, so values are clamped rather than cut: a length of 5368709120 bytes
  // is reported as 2147483647.
  record.value = static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  notifier_->Post(record);
}

// Called directly and not posted, because the record points into the caller's time value, which
// need not outlive this call. The callback is copied first and runs without the callback lock, so
// it may register another one.
void FilePlayer::DeliverTime(int32_t code, const ClockTime& time) {
  QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    callback = status_callback_;
    user = status_user_;
  }
  if (!callback) return;
  const QZ_DVR_MEDIA_PLAY_TIME_S record{code, 0, time.data()};
  try {
    callback(user, reinterpret_cast<const QZ_DVR_MEDIA_PLAY_INFO_S*>(&record));
  } catch (...) {
    // The caller's exception stays out of the player.
  }
}

}  // namespace viruzudo
