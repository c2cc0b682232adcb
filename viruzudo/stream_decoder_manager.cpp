/*
 * Cuts fed stream bytes into video and audio chunks and passes them to the players, held one per
 * slot. Raw feeds gather in input_ until the threshold is reached; then ParseHeld and Parse hand
 * complete chunks to the current player and keep the rest for the next feed. Framed chunks and
 * camera frames bypass that buffer. start_lock_ guards the player slots and input_lock_ the
 * gathered bytes; code that needs both takes start_lock_ first. StartChannel has to come before
 * feeding, since chunks parsed without a player are dropped.
 */
#include "viruzudo/stream_decoder_manager.h"

#include <algorithm>
#include <cstring>

#include "viruzudo/deferred_release.h"
#include "viruzudo/recording/device_models.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

// Identifier word of bare camera video frames: 0x00 '1' 'd' 'c'.
constexpr uint32_t kCameraVideoIdentifier = IdentifierWord(0x00, '1', 'd', 'c');
constexpr int kCameraAudioKind = 4;   // G.711 A-law, the whole frame
constexpr int kCameraMuLawKind = 6;   // G.711 mu-law, the whole packet
constexpr int kWakeSlots = 4;

}  // namespace

// The input buffer is not initialised; only its first fill_ bytes hold data.
StreamDecoderManager::StreamDecoderManager(uint32_t model_code, uint32_t stream_type_code,
                                           ChannelPlayerFactory factory)
    : model_(model_code),
      stream_type_(stream_type_code),
      factory_(std::move(factory)),
      input_(new uint8_t[kInputCapacity]) {}

StreamDecoderManager::~StreamDecoderManager() {
  // The timer is stopped first because its tick uses this object and its players.
  wake_timer_.Kill();
  std::array<std::unique_ptr<ChannelPlayerInput>, kSlots> players;
  {
    std::lock_guard<std::mutex> start(start_lock_);
    players.swap(players_);
  }
  for (auto& player : players) ReleasePlayer(std::move(player));
}

// For models with the reduction, a channel equal to kSlots becomes slot 0; for the others it gives
// -1. That is why StartChannel lets this value through its first check.
int StreamDecoderManager::Slot(int channel) const {
  if (ReducesChannelModulo16(model_)) channel %= kSlots;
  return (channel < 0 || channel >= kSlots) ? -1 : channel;
}

// Finds the slot whose player takes text, brightness and contrast. The channel is checked first,
// so a bad one gives -1 even where slot 0 serves all channels.
int StreamDecoderManager::SettingsSlot(int channel) const {
  const int slot = Slot(channel);
  if (slot < 0) return -1;
  const bool first_serves_all = file_driven_ ? model_ == kModel102 : FirstSlotServesAllChannels(model_, stream_type_);
  return first_serves_all ? 0 : slot;
}

// Accepts the -1 of Slot and SettingsSlot and answers null, so callers need only one test. The
// slot keeps ownership: use the pointer only while holding start_lock_.
ChannelPlayerInput* StreamDecoderManager::Player(int slot) const {
  return (slot < 0 || slot >= kSlots) ? nullptr : players_[static_cast<std::size_t>(slot)].get();
}

ChannelPlayerInput* StreamDecoderManager::RunningPlayer(int slot) const {
  ChannelPlayerInput* p = Player(slot);
  return (p && p->IsRunning()) ? p : nullptr;
}

// Players are made, and old ones stopped and deleted, outside the start
// lock: a player's thread may be inside a callback that calls back into this
// manager, and feeding must not wait behind a player being set up.
int32_t StreamDecoderManager::StartChannel(int channel, QZ_MEDIA_WINDOW window, int mode) {
  if (channel < 0 || channel > kSlots) return kBadArgument;
  const int slot = Slot(channel);
  if (slot < 0) return kBadArgument;
  std::unique_ptr<ChannelPlayerInput> fresh;
  try {
    if (factory_) fresh = factory_();
  } catch (...) {
    // A factory that throws is treated like one that returns nothing, and the call ends with
    // kPlayerCreate.
    fresh.reset();
  }
  std::unique_ptr<ChannelPlayerInput> old;
  int32_t result = kPlayerCreate;
  {
    std::lock_guard<std::mutex> start(start_lock_);
    auto& holder = players_[static_cast<std::size_t>(slot)];
    // The old player leaves its slot even when no new one was made, so the slot is then empty.
    old = std::move(holder);
    if (fresh) {
      holder = std::move(fresh);
      {
        std::lock_guard<std::mutex> input(input_lock_);
        // Bytes held from earlier feeds are dropped, or the tail of an old chunk would be joined
        // to the new stream.
        fill_ = 0;
      }
      // The stored settings are handed over before Start, so the player has them when it begins to
      // run.
      holder->SetCodes(model_, stream_type_);
      holder->SetChannel(slot);
      holder->SetVolume(volume_.load());
      holder->SetDrawCallback(draw_);
      holder->SetAudioOption(audio_option_.load());
      mode_ = mode;
      result = holder->Start(window, mode);
      current_ = slot;
    }
  }
  ReleasePlayer(std::move(old));
  return result;
}

int32_t StreamDecoderManager::StopChannel(int channel) {
  // Within this range Slot returns the channel unchanged, so the slot can index players_ below
  // without a test for -1.
  if (channel < 0 || channel >= kSlots) return kBadArgument;
  std::unique_ptr<ChannelPlayerInput> old;
  {
    std::lock_guard<std::mutex> start(start_lock_);
    const int slot = Slot(channel);
    // Sound is one state for the whole manager, so stopping any channel closes it. The exchange
    // makes sure the message is posted once per opening.
    if (sound_open_.exchange(false)) {
      if (ChannelPlayerInput* current = CurrentPlayer()) current->Post(kMsgCloseSound);
    }
    if (wake_timer_running_ && model_ != kModel102) {
      // Kill is called with the start lock held. WakeTick only tries that lock, so the two cannot
      // wait for each other.
      wake_timer_.Kill();
      wake_timer_running_ = false;
    }
    // An empty slot yields a null player here, and the call still returns kOk.
    old = std::move(players_[static_cast<std::size_t>(slot)]);
  }
  ReleasePlayer(std::move(old));
  return kOk;
}

void StreamDecoderManager::ClearInput() {
  std::lock_guard<std::mutex> input(input_lock_);
  fill_ = 0;
}

int32_t StreamDecoderManager::InputRaw(const uint8_t* data, int length, bool seek_feed) {
  if (length < 0 || (length > 0 && !data)) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  std::lock_guard<std::mutex> input(input_lock_);
  const auto size = static_cast<std::size_t>(length);
  // A feed is stored whole or not at all, so after kInputFull the caller can offer the same bytes
  // again. Subtracting from the capacity avoids a sum that could overflow.
  if (kInputCapacity - fill_ < size) return kInputFull;
  if (size > 0) std::memcpy(input_.get() + fill_, data, size);
  fill_ += size;
  // The flag stays set until the next raw feed, so it also governs a parse started by DrainInput.
  seek_feed_ = seek_feed;
  if (fill_ < static_cast<std::size_t>(kParseThreshold)) return kOk;
  if (!IsChunkedModel(model_)) return kNotServed;
  ParseHeld();
  return kOk;
}

// Both locks must be held. Parse reports how many bytes it has finished with, and the rest moves
// to the front: with 1000 held and 900 consumed, the last 100 start the next parse.
void StreamDecoderManager::ParseHeld() {
  pushed_video_ = false;
  const std::size_t consumed = Parse();
  if (consumed >= fill_) {
    fill_ = 0;
  } else if (consumed > 0) {
    std::memmove(input_.get(), input_.get() + consumed, fill_ - consumed);
    fill_ -= consumed;
  }
  // The player waits for data rather than polling its queue.
  if (pushed_video_) {
    if (ChannelPlayerInput* player = CurrentPlayer()) WakeAfterFeed(player);
  }
}

// Parses bytes that never reached the threshold, such as the end of a stream. An incomplete chunk
// still stays held.
void StreamDecoderManager::DrainInput() {
  std::lock_guard<std::mutex> start(start_lock_);
  std::lock_guard<std::mutex> input(input_lock_);
  if (fill_ > 0 && IsChunkedModel(model_)) ParseHeld();
}

std::size_t StreamDecoderManager::Parse() {
  const uint8_t* buf = input_.get();
  const auto end = static_cast<int64_t>(fill_);
  int64_t pos = 0;
  bool first = true;
  while (end - pos >= static_cast<int64_t>(kCandidateSize)) {
    // After a seek the first search accepts key frames alone, so chunks before the key frame are
    // passed over. Later searches in the same call take every kind.
    const int mask = (first && seek_feed_) ? kKeyVideoChunk : kAnyChunk;
    first = false;
    int kind = 0;
    const int64_t found = FindChunk(buf, pos, end, mask, &kind);
    if (found < 0) {
      // Keep the last bytes: a candidate may begin there. Never step back.
      pos = std::max(pos, end - 9);
      break;
    }
    pos = found;
    const int64_t available = end - pos;
    if (kind != kAudioChunk) {
      // Leaving the loop with pos at the start of the chunk keeps its bytes until a later feed
      // completes it.
      if (available < static_cast<int64_t>(kVideoHeadSize)) break;
      const VideoChunkHead head = ReadVideoHead(buf + pos);
      const int64_t size = head.ChunkSize();
      // The limit is tested before the available bytes; otherwise a false head would make the
      // parser wait for a chunk that never completes. A length1 of 600000 gives at least 600024,
      // above 512000, and is passed over.
      if (size > kMaxVideoChunkSize) {
        pos += 12;  // a false candidate
        continue;
      }
      if (size > available) break;
      // Audio heads carry no time, so the last video time is kept for them, even when no player
      // takes the picture.
      last_video_time_stamp_ = head.time_stamp;
      if (ChannelPlayerInput* player = CurrentPlayer()) {
        player->Queue().Push(buf + pos, static_cast<int>(size), head.identifier, head.time_stamp);
        pushed_video_ = true;
      }
      pos += size;
    } else {
      const AudioChunkHead head = ReadAudioHead(buf + pos);
      const int64_t size = head.ChunkSize();
      if (size > kMaxAudioChunkSize) {
        pos += static_cast<int64_t>(kAudioHeadSize);
        continue;
      }
      if (size > available) break;
      if (sound_open_) {
        // A chunk of one block (total 0) still needs that block's bytes.
        const int total = head.total != 0 ? head.total : head.block_size;
        if (static_cast<int64_t>(kAudioHeadSize) + total > available) break;
        // Each audio chunk moves the time on by one step until the next video chunk sets it again.
        // Zero means no video time is known yet and is left alone.
        if (last_video_time_stamp_ != 0) last_video_time_stamp_ += kAudioTimeStep;
        // Guards the division: a total of 640 with blocks of 320 gives two blocks, and a remainder
        // smaller than a block is not delivered.
        if (head.block_size > 0)
          DeliverAudioBlocks(CurrentPlayer(), buf + pos + kAudioHeadSize, head.block_size, total / head.block_size,
                             head.digit, (mode_ == 2 || mode_ == 3) ? kCameraAudioKind : head.digit,
                             last_video_time_stamp_);
      }
      pos += size;
    }
  }
  return static_cast<std::size_t>(pos);
}

// The model decides which of the two kinds counts: service_kind for the audio service group, digit
// for the others. A null player or a count of 0 delivers nothing.
void StreamDecoderManager::DeliverAudioBlocks(ChannelPlayerInput* player, const uint8_t* data, int block_size,
                                              int blocks, int digit, int service_kind, uint64_t time_stamp) {
  if (!player) return;
  const bool service = IsAudioServiceGroup(model_);
  for (int i = 0; i < blocks; ++i) {
    const uint8_t* block = data + static_cast<std::size_t>(i) * static_cast<std::size_t>(block_size);
    if (service)
      player->InputServiceAudio(block, block_size, service_kind, time_stamp);
    else
      player->InputLibraryAudio(block, block_size, digit, time_stamp);
  }
}

void StreamDecoderManager::WakeAfterFeed(ChannelPlayerInput* player) {
  // While the timer runs, its ticks post the same message, so a post for each feed is not needed.
  if (!file_driven_ && !wake_timer_running_) player->Post(kMsgDataArrived);
}

int32_t StreamDecoderManager::InputChunk(int kind, const uint8_t* data, int length) {
  if (length < 0 || (length > 0 && !data)) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  std::lock_guard<std::mutex> input(input_lock_);
  if (kind == kKeyVideoChunk || kind == kInterVideoChunk) {
    if (length < static_cast<int>(kVideoHeadSize)) return kFramedLength;
    const VideoChunkHead head = ReadVideoHead(data);
    // The caller must pass exactly one chunk: length1 1000 and length2 16 need a length of 1040.
    if (head.ChunkSize() != length) return kFramedLength;
    if (ChannelPlayerInput* player = CurrentPlayer()) {
      // The identifier queued here is the kind, 1 or 2, not the four-byte word that Parse queues.
      player->Queue().Push(data, length, static_cast<uint32_t>(kind), head.time_stamp);
      WakeAfterFeed(player);
    }
    return kOk;
  }
  if (kind == kAudioChunk) {
    if (length < static_cast<int>(kAudioHeadSize)) return kFramedLength;
    const AudioChunkHead head = ReadAudioHead(data);
    if (head.ChunkSize() != length) return kFramedLength;
    if (head.block_size > 0)
      DeliverAudioBlocks(CurrentPlayer(), data + kAudioHeadSize, head.block_size, head.total / head.block_size,
                         head.digit, head.digit, last_video_time_stamp_);
    return kOk;
  }
  return kOk;
}

// Bare frames have no head, so the time comes from the caller and video gets a fixed identifier.
// input_ is not touched, so the start lock is enough. Without a player the frame is dropped and
// the answer is still kOk.
int32_t StreamDecoderManager::InputCameraFrame(int kind, const uint8_t* data, int length, uint64_t time_stamp) {
  if (length < 0 || (length > 0 && !data)) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  ChannelPlayerInput* player = CurrentPlayer();
  if (kind == 1) {
    if (player) {
      player->Queue().Push(data, length, kCameraVideoIdentifier, time_stamp);
      WakeAfterFeed(player);
    }
    return kOk;
  }
  if (kind == kCameraAudioKind || kind == kCameraMuLawKind) {
    if (player) player->InputServiceAudio(data, length, kind, time_stamp);
    return kOk;
  }
  return kNotServed;
}

int32_t StreamDecoderManager::OpenSound(int channel) {
  std::lock_guard<std::mutex> start(start_lock_);
  if (sound_open_) return kAlreadyRunning;
  ChannelPlayerInput* player = RunningPlayer(Slot(channel));
  if (!player) return kFailed;
  player->OpenSound();
  sound_open_ = true;
  // The sound is open by now whatever the answer, and CloseSound is still needed after kNotServed.
  return OpenSoundReportsSuccess(model_) ? kOk : kNotServed;
}

int32_t StreamDecoderManager::CloseSound(int channel) {
  std::lock_guard<std::mutex> start(start_lock_);
  if (!sound_open_) return kNotOpen;
  if (ChannelPlayerInput* player = RunningPlayer(Slot(channel))) player->CloseSound();
  sound_open_ = false;
  return kOk;
}

int32_t StreamDecoderManager::SetVolume(int channel, int volume) {
  // Stored before the checks, so a volume set while the sound is closed still reaches players
  // started later.
  volume_ = volume;
  if (!sound_open_) return kNotOpen;
  if (channel < 0 || channel > kSlots) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  if (ChannelPlayerInput* player = Player(Slot(channel))) player->Post(kMsgVolume, volume);
  return kOk;
}

int32_t StreamDecoderManager::SetMute(int channel, int mute) {
  if (channel < 0 || channel >= kSlots) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  ChannelPlayerInput* player = RunningPlayer(Slot(channel));
  if (!player) return kFailed;
  player->SetMute(mute);
  return kOk;
}

int32_t StreamDecoderManager::SetText(int channel, int enable, const unsigned char* text, int position_mode,
                                      int value) {
  std::lock_guard<std::mutex> start(start_lock_);
  ChannelPlayerInput* player = Player(SettingsSlot(channel));
  return player ? player->SetText(enable, text, position_mode, value) : kFailed;
}

int32_t StreamDecoderManager::SetBrightness(int channel, unsigned value) {
  std::lock_guard<std::mutex> start(start_lock_);
  if (ChannelPlayerInput* player = Player(SettingsSlot(channel))) player->SetBrightness(value);
  return kFailed;
}

int32_t StreamDecoderManager::SetContrast(int channel, int value) {
  std::lock_guard<std::mutex> start(start_lock_);
  if (ChannelPlayerInput* player = Player(SettingsSlot(channel))) player->SetContrast(value);
  return kFailed;
}

int32_t StreamDecoderManager::SetShowInfo(int show) {
  std::lock_guard<std::mutex> start(start_lock_);
  bool any = false, failed = false;
  for (auto& player : players_) {
    if (!player) continue;
    any = true;
    // A failure does not end the loop, so the remaining players still get the setting.
    if (player->SetShowInfo(show) != kOk) failed = true;
  }
  if (!any) return kNothingToDo;
  return failed ? kFailed : kOk;
}

int32_t StreamDecoderManager::RouteDecodedPictureCallback(void* decoder, int channel,
                                                          QZ_DVR_MEDIA_DEC_CALLBACK callback, void* user) {
  if (channel < 0 || channel >= kSlots) return kBadArgument;
  std::lock_guard<std::mutex> start(start_lock_);
  const int slot = file_driven_ ? SettingsSlot(channel) : Slot(channel);
  ChannelPlayerInput* player = Player(slot);
  if (!player) return kBadArgument;
  // The callback is kept by the player, not by the manager, and StartChannel does not pass it to a
  // new player. It has to be routed again after a restart.
  player->StoreDecodedPictureCallback({decoder, slot, callback, user});
  return kOk;
}

void StreamDecoderManager::WakeTick(void* self) {
  auto* m = static_cast<StreamDecoderManager*>(self);
  // A start or stop in progress holds the lock (and may be waiting for this
  // timer to end): skip the tick rather than wait.
  std::unique_lock<std::mutex> start(m->start_lock_, std::try_to_lock);
  if (!start.owns_lock()) return;
  for (int slot = 0; slot < kWakeSlots; ++slot)
    if (ChannelPlayerInput* player = m->Player(slot)) player->Post(kMsgDataArrived);
}

int32_t StreamDecoderManager::SetWakeTimer(int period_ms) {
  const int32_t result = wake_timer_.Set(period_ms, &StreamDecoderManager::WakeTick, this);
  // If the timer could not be set, the flag is false and feeds post the wake message themselves.
  wake_timer_running_ = result == kOk;
  return result;
}

// Runs use on the player in the lowest occupied slot with start_lock_ held. The function must not
// call back into a method that takes this lock, as std::mutex cannot be locked twice by one
// thread.
bool StreamDecoderManager::WithSnapshotSource(const std::function<void(ChannelPlayerInput&)>& use) {
  std::lock_guard<std::mutex> start(start_lock_);
  for (auto& player : players_) {
    if (!player) continue;
    use(*player);
    return true;
  }
  return false;
}

void StreamDecoderManager::SetDrawCallback(const DrawCallback& draw) {
  std::lock_guard<std::mutex> start(start_lock_);
  // Reaches only players started afterwards; those already in a slot keep the callback they were
  // given.
  draw_ = draw;
}

// Visits occupied slots in ascending order under start_lock_, so the same ban on calling back into
// the manager holds for use.
void StreamDecoderManager::ForEachPlayer(const std::function<void(int, ChannelPlayerInput&)>& use) {
  std::lock_guard<std::mutex> start(start_lock_);
  for (int slot = 0; slot < kSlots; ++slot)
    if (ChannelPlayerInput* player = Player(slot)) use(slot, *player);
}

}  // namespace viruzudo
