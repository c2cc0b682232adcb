#include "viruzudo/channel_player.h"

#include <future>
#include <system_error>

#include "audioplayer/audio_player.h"
#include "viruzudo/recording/device_models.h"
#include "viruzudo/media_library_context.h"
#include "viruzudo/pacing.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kCameraVideoIdentifier = IdentifierWord(0x00, '1', 'd', 'c');
constexpr int kDecoderArgument = 255, kDecoderLastArgument = 4;
constexpr int kDropAbove = 450, kKeepAtLeast = 5;
constexpr int kHighTarget = 15, kLowTarget = 5;
// Audio blocks held for the first picture at most (five seconds of 20 ms blocks).
constexpr std::size_t kMostHeldAudioBlocks = 250;
constexpr auto kPausedPeriod = milliseconds(40);
constexpr auto kEarlyVideoWait = milliseconds(20);
constexpr auto kAfterZeroDelta = milliseconds(30);
constexpr auto kAfterFrame = milliseconds(18);

// Models whose snapshots the player gives.
bool GivesSnapshots(uint32_t m) {
  switch (m) {
    case 0x01000203: case 0x01000207: case 0x01000209: case 0x01000210: case 0x01000401: case 0x01000402:
    case 0x01000403: case 0x01000508: case 0x01000509: case 0x01000600: case 0x01000608: return true;
    default: return false;
  }
}

bool IsKeyFrameIdentifier(uint32_t id) {
  return ((id >> 8) & 0xFFFFFF) == (IdentifierWord(0, '0', 'd', 'c') >> 8) ||
         id == static_cast<uint32_t>(kKeyVideoChunk);
}

uint32_t Low(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t High(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

}  // namespace

ChannelPlayer::ChannelPlayer() : display_(MediaLibraryContext::Get().show_info_default.load()) {
  show_info_ = MediaLibraryContext::Get().show_info_default.load();
  // Paused, the thread waits for messages: a picture shown again would now
  // differ, or the window wants it again.
  display_.SetWakeListener([this] {
    if (paused_) messages_.Post(kMsgWakeUp);
  });
  if (!queue_.Allocate(kPlayerQueueBytes)) throw std::bad_alloc();
}

ChannelPlayer::~ChannelPlayer() {
  Stop();
  CloseSound();
  std::lock_guard<std::mutex> guard(service_lock_);
  if (service_) QZ_AUDIO_CloseAudioDecoder(service_);
  service_ = nullptr;
}

void ChannelPlayer::SetCodes(uint32_t model_code, uint32_t stream_type_code) {
  model_ = model_code;
  stream_type_ = stream_type_code;
}

void ChannelPlayer::SetDrawCallback(const DrawCallback& draw) {
  display_.SetDrawCallback(draw.decoder, draw.callback, draw.user);
}

int32_t ChannelPlayer::Start(QZ_MEDIA_WINDOW window, int mode) {
  if (running_) return kAlreadyRunning;
  if (thread_.joinable()) thread_.join();  // a thread that ended on its own
  window_ = window;
  mode_ = mode;
  stopping_ = false;
  silenced_ = false;
  std::promise<void> started;
  auto ready = started.get_future();
  try {
    thread_ = std::thread(&ChannelPlayer::Run, this, &started);
  } catch (const std::system_error&) {
    return kThreadStart;
  }
  ready.wait();
  return kOk;
}

bool ChannelPlayer::OnOwnThread() const { return thread_id_.load() == std::this_thread::get_id(); }

void ChannelPlayer::RequestStop() {
  stopping_ = true;
  messages_.Post(kMsgQuit);
  SetMute(1);
  ring_.Enable(false);
  ring_.Clear();
  if (OnOwnThread()) {
    silenced_ = true;  // inside a callback: it finishes, no other follows
    return;
  }
  std::lock_guard<std::mutex> guard(callout_lock_);
  silenced_ = true;
}

template <typename Call>
void ChannelPlayer::CallOut(Call&& call) {
  std::lock_guard<std::mutex> guard(callout_lock_);
  if (!silenced_) call();
}

void ChannelPlayer::Stop() {
  if (!thread_.joinable()) return;
  RequestStop();
  if (OnOwnThread()) return;  // the owner releases it later (deferred_release.h)
  thread_.join();
  messages_.Clear();
}

void ChannelPlayer::Run(std::promise<void>* started) {
  thread_id_ = std::this_thread::get_id();
  frame_.reset(new uint8_t[kFrameBufferBytes]);  // only bytes popped into it are read
  target_ = audio_option_.load() == 1 ? kHighTarget : kLowTarget;
  running_ = true;
  started->set_value();  // `started` is gone after this
  for (;;) {
    PlayerMessage m;
    bool go_on = true;
    while (go_on && messages_.TryTake(&m)) go_on = Handle(m);
    if (!go_on || stopping_) break;
    InstallPendingCallback();
    if (mode_ == 1) go_on = QueueDepthRound();
    else if (paused_ && !step_request_) {
      // Shown again: the sink gets it marked repeated, not converted again,
      // unless something it is drawn with changed. Then the thread waits for
      // a message (a step, the end of the pause, a seek, a change the display
      // reports, the window asking for the picture again, stop); a draw
      // callback may draw something new each time, so with one the picture
      // is shown again every period.
      if (ready_) Present(/*again=*/presented_last_decode_);
      go_on = display_.DrawnOver() ? SleepFor(kPausedPeriod) : WaitForMessage();
    } else {
      go_on = TimeStampRound();
    }
    if (!go_on) break;
  }
  frame_.reset();
  running_ = false;
  thread_id_ = std::thread::id{};
}

bool ChannelPlayer::Handle(const PlayerMessage& m) {
  switch (m.id) {
    case kMsgQuit: return false;
    case kMsgVolume:
      volume_ = static_cast<int>(m.parameter);
      ServiceSetVolume(volume_);
      ServiceSetVolume(volume_);
      wave_.SetVolume(volume_);
      break;
    case kMsgCloseSound: CloseSound(); break;
    case kMsgOpenSound: OpenSound(); break;
    default: break;  // anything else only wakes the thread
  }
  return !stopping_;
}

bool ChannelPlayer::SleepUntil(Clock::time_point deadline) {
  PlayerMessage m;
  while (messages_.TakeUntil(deadline, &m))
    if (!Handle(m)) return false;
  return !stopping_;
}

bool ChannelPlayer::WaitForMessage() { return Handle(messages_.Take()); }

bool ChannelPlayer::QueueDepthRound() {
  if (queue_.Count() == 0) return WaitForMessage();
  ShowOneFrame();
  return SleepFor(milliseconds(QueueDepthSleepMs(queue_.Count(), target_, current_, next_)));
}

bool ChannelPlayer::TimeStampRound() {
  const bool paused = paused_;
  const int rate = rate_;
  const int64_t delta = FrameDeltaUs(current_, next_);
  const int64_t scaled = ScaledDeltaUs(delta, rate, paused);
  if (queue_.Count() == 0) {
    clock_current_ = 0;
    clock_next_ = 0;
    return WaitForMessage();
  }
  const auto now = Clock::now();
  const auto due_at = DueAt(scaled);
  bool due = now >= due_at || (paused && step_request_);
  if (!paused && audio_lock_ && rate == 0 && clock_current_ != 0 && clock_next_ != 0) {
    uint64_t first = 0, second = 0;
    ServicePositions(&first, &second);
    if (first != 0 && second != 0) {
      const AudioVerdict verdict = CompareWithAudio(next_, first, second);
      if (verdict == AudioVerdict::kVideoLate) due = true;
      if (verdict == AudioVerdict::kVideoEarly) return SleepFor(kEarlyVideoWait);
    }
  }
  if (!due) return SleepUntil(due_at);

  const int frames = ServiceFrames();
  if (frames > 0) audio_frames_seen_ = true;
  const int back = ReferenceTickOffsetMs(frames, audio_frames_seen_);
  if (back >= 0) reference_tick_ = now - milliseconds(back);
  // Taken before the picture is shown: a step asked for meanwhile shows the next one.
  step_request_ = false;
  ShowOneFrame();
  if (delta == 0 && !SleepFor(kAfterZeroDelta)) return false;
  if (rate == 0 && mode_ != 3 && !RestAfterFrame()) return false;
  if (rate == 4 && mode_ == 3) ShowOneFrame();
  return true;
}

// The rest after a picture, in one wait where the next round would only
// wait again. With nothing queued, the next round would wait for a unit:
// the thread waits for it (or any message) now, and a unit that comes
// before the rest's end still waits for that end. With the next picture
// queued and no sound to follow, the next round would sleep to its due
// time: the rest lasts until then when that is later.
bool ChannelPlayer::RestAfterFrame() {
  const auto end = Clock::now() + kAfterFrame;
  if (queue_.Count() == 0 && !paused_) {
    do {
      if (!WaitForMessage()) return false;
    } while (queue_.Count() == 0 && !paused_);
    if (Clock::now() >= end) {
      // The queue was still empty at the rest's end, as the next round finds it.
      clock_current_ = 0;
      clock_next_ = 0;
      return true;
    }
    return SleepUntil(end);
  }
  if (queue_.Count() > 0 && !paused_ && !audio_lock_) {
    const auto due_at = DueAt(ScaledDeltaUs(FrameDeltaUs(current_, next_), rate_, false));
    if (due_at > end) return SleepUntil(due_at);
  }
  return SleepUntil(end);
}

void ChannelPlayer::ShowOneFrame() {
  if (IsChunkedModel(model_)) ShowH264Frame();
  else ShowOtherFrame();
}

void ChannelPlayer::ShowH264Frame() {
  if (!ready_) {
    Probe();
    return;
  }
  if (DecodeVideo(Decoder(), nullptr, 0, nullptr, nullptr)) {
    presented_last_decode_ = false;
    CallOut([this] { Decoder()->CallDecodedPictureCallback(); });
    Present();
    return;
  }
  int length = 0;
  uint32_t id = 0;
  uint64_t ts = 0, next = 0;
  if (!PopFrame(&length, &id, &ts, &next)) return;
  if (DecodeFrame(length, id)) Present();
  UpdateClocks(ts, next);
}

void ChannelPlayer::ShowOtherFrame() {
  if (queue_.Count() == 0) return;
  int length = 0;
  uint32_t id = 0;
  uint64_t ts = 0, next = 0;
  bool popped = PopFrame(&length, &id, &ts, &next);
  // Far behind: drop to the next key frame, keeping a few frames.
  while (queue_.Count() > kDropAbove && !(popped && IsKeyFrameIdentifier(id)) && queue_.Count() > kKeepAtLeast)
    popped = PopFrame(&length, &id, &ts, &next);
  if (popped && !ready_ && IsKeyFrameIdentifier(id) && length >= 27 &&
      (frame_[23] | frame_[24] | frame_[25] | frame_[26]) != 0)
    Probe();
  if (ready_ && queue_.Count() > 0 && PopFrame(&length, &id, &ts, &next)) {
    if (DecodeFrame(length, id)) Present();
    UpdateClocks(ts, next);
  }
}

bool ChannelPlayer::Probe() {
  if (!decoder_) {
    decoder_ = CreateVideoDecoder(mode_, VideoDecoder::kCodecH264, kDecoderArgument, kDecoderArgument,
                                  kDecoderLastArgument);
    if (!decoder_) return false;
    SetDecoderBrightness(decoder_.get(), brightness_);
    SetDecoderContrast(decoder_.get(), contrast_);
    decoder_view_ = decoder_.get();
    InstallPendingCallback();
  }
  int length = 0;
  uint32_t id = 0;
  uint64_t ts = 0, next = 0;
  if (!PopFrame(&length, &id, &ts, &next)) return false;
  if (!DecodeFrame(length, id)) return false;
  const PlanarPicture* p = decoder_->Picture();
  if (!p || p->width < kProbeNarrowest || p->width > kProbeWidest || p->height < 1 || p->height > kProbeTallest)
    return false;
  if (display_.SetPictureSize(window_, p->width, p->height) < 0) return false;
  shown_width_ = p->width;
  shown_height_ = p->height;
  ready_ = true;
  Present();
  {
    std::lock_guard<std::mutex> guard(service_lock_);
    ReleaseHeldAudio(queue_.LastPoppedNumber());
  }
  UpdateClocks(ts, next);
  return true;
}

void ChannelPlayer::ReleaseHeldAudio(uint64_t first_shown) {
  // Audio buffered before the first picture is dropped; the audio that came
  // with that picture or after it plays from here.
  if (service_) QZ_AUDIO_AudioDecClear(service_);
  for (const HeldAudio& a : held_audio_) {
    if (service_ && a.pictures_before >= first_shown)
      QZ_AUDIO_InputAudioBuffer(service_, a.block.data(), static_cast<int>(a.block.size()), a.kind,
                                Low(a.time_stamp), High(a.time_stamp));
  }
  held_audio_.clear();
  audio_released_ = true;
}

bool ChannelPlayer::PopFrame(int* length, uint32_t* id, uint64_t* ts, uint64_t* next) {
  if (!frame_) return false;
  popped_after_flush_ = flushes_.load();  // read before the pop: see UpdateClocks
  return queue_.Pop(frame_.get(), kFrameBufferBytes, length, id, ts, next) && *length > 0;
}

bool ChannelPlayer::DecodeFrame(int length, uint32_t id) {
  const uint8_t* data = frame_.get();
  int size = length;
  if (id != kCameraVideoIdentifier) {
    // A device chunk: the picture follows the 24-byte head and the extra head.
    if (length < static_cast<int>(kVideoHeadSize)) return false;
    const VideoChunkHead head = ReadVideoHead(data);
    const int64_t begin = int64_t{kVideoHeadSize} + head.length2;
    if (begin + head.length1 > length) return false;
    data += begin;
    size = static_cast<int>(head.length1);
  }
  if (size <= 0 || !DecodeVideo(Decoder(), data, size, nullptr, nullptr)) return false;
  presented_last_decode_ = false;
  CallOut([this] { Decoder()->CallDecodedPictureCallback(); });
  return true;
}

void ChannelPlayer::Present(bool again) {
  VideoDecoder* decoder = Decoder();
  const PlanarPicture* p = decoder ? decoder->Picture() : nullptr;
  if (!p) return;
  if (p->width != shown_width_ || p->height != shown_height_ || !ready_) {
    CallOut([this] { display_.Reset(); });
    const bool accepted = p->width >= kProbeNarrowest && p->width <= kProbeWidest && p->height >= 1 &&
                          p->height <= kProbeTallest && display_.SetPictureSize(window_, p->width, p->height) >= 0;
    if (!accepted) {
      {
        std::lock_guard<std::mutex> guard(service_lock_);
        audio_released_ = false;  // the next first picture clears again
      }
      ready_ = false;
      shown_width_ = shown_height_ = 0;
      return;
    }
    shown_width_ = p->width;
    shown_height_ = p->height;
  }
  last_present_ = Clock::now();
  CallOut([this, p, again] { display_.Present(*p, again); });
  presented_last_decode_ = true;
}

void ChannelPlayer::UpdateClocks(uint64_t ts, uint64_t next) {
  if (next == 0 && ts != 0) next = ts + kDefaultFrameDeltaUs;
  {
    // A frame popped before a flush that came while it was decoded and shown
    // belongs to the old position: its times must not outlive the flush, or
    // after a seek back the player would wait for sound to reach them, while
    // the sound fed from the new position runs out as the reader waits for
    // the player to take its frames.
    std::lock_guard<std::mutex> clocks(clock_lock_);
    if (flushes_.load() != popped_after_flush_) return;
    current_ = ts;
    next_ = next;
    clock_current_ = ts;
    clock_next_ = next;
  }
  std::lock_guard<std::mutex> guard(service_lock_);
  if (service_) QZ_AUDIO_SetPts(service_, Low(ts), High(ts), Low(next), High(next));
}

void ChannelPlayer::InstallPendingCallback() {
  VideoDecoder* decoder = Decoder();
  if (!decoder) return;
  std::lock_guard<std::mutex> guard(callback_lock_);
  if (!callback_waiting_) return;
  const DecodedPictureCallback& c = pending_callback_;
  SetDecodedPictureCallback(decoder, c.decoder, c.channel, c.callback, c.user);
  callback_waiting_ = false;
}

void ChannelPlayer::StoreDecodedPictureCallback(const DecodedPictureCallback& callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  pending_callback_ = callback;
  callback_waiting_ = true;
}

void ChannelPlayer::InputServiceAudio(const uint8_t* block, int length, int kind, uint64_t ts) {
  std::lock_guard<std::mutex> guard(service_lock_);
  if (!service_ || !block || length <= 0) return;
  const uint64_t pictures = queue_.Pushed();
  if (!audio_released_ && pictures > 0) {
    // Waits for the first picture (see ReleaseHeldAudio); past the bound the
    // oldest goes on as it would without a picture.
    if (held_audio_.size() >= kMostHeldAudioBlocks) {
      const HeldAudio& oldest = held_audio_.front();
      QZ_AUDIO_InputAudioBuffer(service_, oldest.block.data(), static_cast<int>(oldest.block.size()), oldest.kind,
                                Low(oldest.time_stamp), High(oldest.time_stamp));
      held_audio_.pop_front();
    }
    held_audio_.push_back({std::vector<uint8_t>(block, block + length), kind, ts, pictures});
    return;
  }
  QZ_AUDIO_InputAudioBuffer(service_, block, length, kind, Low(ts), High(ts));
}

void ChannelPlayer::InputLibraryAudio(const uint8_t* block, int length, int digit, uint64_t ts) {
  ring_.Decode(block, length, digit, ts);
}

int32_t ChannelPlayer::OpenSound() {
  std::lock_guard<std::mutex> guard(sound_lock_);
  if (sound_open_) return kOk;
  const int format = SoundOutputFormat(model_, stream_type_);
  if (format < 0) return kOk;  // a model without sound
  ring_.Clear();
  if (format == kSoundByAudioService) {
    std::lock_guard<std::mutex> service(service_lock_);
    if (service_) QZ_AUDIO_CloseAudioDecoder(service_);
    service_ = QZ_AUDIO_OpenAudioDecoder(audio_option_.load(), mode_);
    if (service_ && volume_ >= 0) QZ_AUDIO_AudioDecSetVolume(service_, volume_);
  } else {
    // The ring and its decoders exist only while the sound is open.
    ring_.Allocate(kRingRows, kRingRowBytes);
    wave_.Open(format);
  }
  ring_.Enable(true);
  sound_open_ = true;
  return kOk;
}

int32_t ChannelPlayer::CloseSound() {
  std::lock_guard<std::mutex> guard(sound_lock_);
  if (!sound_open_) return kOk;
  ring_.Enable(false);
  ring_.Clear();
  wave_.Close();
  ring_.Release();
  sound_open_ = false;
  return kOk;
}

void ChannelPlayer::SetMute(int mute) {
  std::lock_guard<std::mutex> guard(service_lock_);
  if (service_) QZ_AUDIO_SetMuteAudio(service_, mute);
}

void ChannelPlayer::ServiceSetVolume(int volume) {
  std::lock_guard<std::mutex> guard(service_lock_);
  if (service_) QZ_AUDIO_AudioDecSetVolume(service_, volume);
}

int ChannelPlayer::ServiceFrames() {
  std::lock_guard<std::mutex> guard(service_lock_);
  return QZ_AUDIO_AudioDecGetFrames(service_);
}

void ChannelPlayer::ServicePositions(uint64_t* first, uint64_t* second) {
  std::lock_guard<std::mutex> guard(service_lock_);
  QZ_AUDIO_GetPts(service_, first, second);
}

int32_t ChannelPlayer::SetText(int enable, const unsigned char* text, int position_mode, int value) {
  return display_.SetOsdText(enable, text, position_mode, value);
}

int32_t ChannelPlayer::SetBrightness(unsigned value) {
  if (SetDecoderBrightness(Decoder(), static_cast<int>(value)) || !Decoder()) {
    if (value >= 20 && value <= 80) brightness_ = static_cast<int>(value);
  }
  return kFailed;
}

int32_t ChannelPlayer::SetContrast(int value) {
  if (SetDecoderContrast(Decoder(), value) || !Decoder()) {
    if (value >= 2 && value <= 28) contrast_ = value;
  }
  return kFailed;
}

int32_t ChannelPlayer::SetShowInfo(int show) {
  if (!AcceptsShowInfo(model_)) return kNotServed;
  show_info_ = show;
  display_.SetShowInfo(show);
  return kOk;
}

bool ChannelPlayer::PictureSize(unsigned* width, unsigned* height) {
  VideoDecoder* decoder = Decoder();
  *width = *height = 0;
  if (!decoder) return false;
  std::lock_guard<std::mutex> guard(decoder->picture_lock());
  const PlanarPicture* p = decoder->Picture();
  if (!p) return false;
  *width = static_cast<unsigned>(p->width);
  *height = static_cast<unsigned>(p->height);
  return true;
}

bool ChannelPlayer::CopyPicture(uint8_t* rgb) {
  unsigned w = 0, h = 0;
  return CopyPictureWithin(rgb, static_cast<std::size_t>(-1), &w, &h);
}

bool ChannelPlayer::CopyPictureWithin(uint8_t* rgb, std::size_t capacity, unsigned* width, unsigned* height) {
  *width = *height = 0;
  VideoDecoder* decoder = Decoder();
  if (!decoder || !rgb) return false;
  std::lock_guard<std::mutex> guard(decoder->picture_lock());
  const PlanarPicture* p = decoder->Picture();
  if (!p) return false;
  *width = static_cast<unsigned>(p->width);
  *height = static_cast<unsigned>(p->height);
  if (!GivesSnapshots(model_)) return false;
  if (std::size_t{*width} * *height * 3 > capacity) return false;
  display_.CopyPicture(*p, rgb);
  return true;
}

void ChannelPlayer::RequestStep(bool audio_lock) {
  audio_lock_ = audio_lock;
  // Set before the wake: a paused thread woken by it must see the request.
  step_request_ = true;
  messages_.Post(kMsgDataArrived);
}

void ChannelPlayer::SetRate(int exponent) {
  if (exponent == 4 && mode_ == 3) queue_.SetVideoOnly(true);
  else queue_.SetVideoOnly(false);
  rate_ = exponent;
}

void ChannelPlayer::StopFileAudio(int flag) {
  std::lock_guard<std::mutex> guard(service_lock_);
  if (service_) QZ_AUDIO_StopFileAudio(service_, flag);
}

void ChannelPlayer::ClearAudio(bool service) {
  ring_.Clear();
  if (!service) return;
  std::lock_guard<std::mutex> guard(service_lock_);
  held_audio_.clear();
  if (service_) QZ_AUDIO_AudioDecClear(service_);
}

void ChannelPlayer::Flush() {
  queue_.Clear();
  std::lock_guard<std::mutex> clocks(clock_lock_);
  current_ = next_ = 0;
  clock_current_ = clock_next_ = 0;
  ++flushes_;
}

}  // namespace viruzudo
