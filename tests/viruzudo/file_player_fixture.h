// What the file player tests share: recorded files made by the stream
// generator, a play-status log, and a channel player stand-in that also
// writes down the play controls it gets.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mkstream.h"
#include "recording_player.h"
#include "support/fixtures.h"
#include "viruzudo/recording/clock_time.h"
#include "viruzudo/include/xj_viruzudo.h"

namespace viruzudo::test {

using namespace std::chrono_literals;

// Read on the first call and kept for the rest of the process, so callers share one const vector
// and must copy what they want to alter.
inline const std::vector<mkstream::AccessUnit>& SmallVideo() {
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  return units;
}

inline const std::vector<int16_t>& Speech() {
  static const auto pcm =
      mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  return pcm;
}

// Video() and Keys() hand out pointers into stream.chunks, so their results hold only while this
// object lives and its chunk list stays unchanged.
struct RecordedFile {
  std::string path;
  mkstream::Stream stream;

  std::vector<const mkstream::WrittenChunk*> Video() const {
    std::vector<const mkstream::WrittenChunk*> v;
    for (const auto& c : stream.chunks)
      if (c.kind != mkstream::WrittenChunk::Kind::kAudio) v.push_back(&c);
    return v;
  }
  std::vector<const mkstream::WrittenChunk*> Keys() const {
    std::vector<const mkstream::WrittenChunk*> v;
    for (const auto& c : stream.chunks)
      if (c.kind == mkstream::WrittenChunk::Kind::kKeyVideo) v.push_back(&c);
    return v;
  }
  int64_t Size() const { return static_cast<int64_t>(stream.bytes.size()); }
};

inline mkstream::HeaderOptions NewLayout(uint32_t model, uint8_t step = 0) {
  mkstream::HeaderOptions h;
  // EXPECT rather than ASSERT: a function that returns a value cannot use ASSERT's bare return, so
  // a refused model is recorded and the header still comes back.
  EXPECT_TRUE(mkstream::SetModel(h, model));
  h.frame_rate_step = step;
  return h;
}

// A recorded file of `pictures` pictures (the fixture's 100 repeated), with
// G.711 audio unless told otherwise.
inline RecordedFile MakeRecordedFile(const std::string& dir, const std::string& name,
                                     const mkstream::HeaderOptions& header, std::size_t pictures = 100,
                                     mkstream::StreamOptions options = {}, bool audio = true) {
  RecordedFile f;
  f.path = dir + "/" + name;
  // Default options name no audio coding, so this fills one in; a coding the caller chose is kept.
  if (audio && options.audio == mkstream::AudioCoding::kNone) options.audio = mkstream::AudioCoding::kG711Mu;
  std::vector<mkstream::AccessUnit> video;
  // Whole passes over the fixture, cut at the exact count: with 100 units, 300 pictures take three
  // passes and 30 stop within the first. An empty fixture would never end the loop.
  while (video.size() < pictures)
    for (const auto& u : SmallVideo())
      if (video.size() < pictures) video.push_back(u);
  std::vector<int16_t> pcm;
  // At least 320 samples for each picture, so 100 pictures need 32000. The speech is appended
  // whole, which may leave more than that.
  if (audio)
    while (pcm.size() < pictures * 320) pcm.insert(pcm.end(), Speech().begin(), Speech().end());
  f.stream = mkstream::MakeRecordedFile(header, video, pcm, options);
  EXPECT_TRUE(mkstream::WriteFile(f.path, f.stream.bytes));
  return f;
}

// Play-status records as the callback receives them.
class StatusLog {
 public:
  struct Entry {
    int32_t code;
    int32_t value;
    ClockTime time;  // start and end time records
    // Lets a test tell records delivered directly on its own thread from those that came through
    // another one.
    std::thread::id thread;
  };

  static void Callback(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S* info) {
    auto* log = static_cast<StatusLog*>(user);
    Entry e{info->code, info->value, {}, std::this_thread::get_id()};
    if (info->code == QZ_DVR_MEDIA_PLAY_START_TIME || info->code == QZ_DVR_MEDIA_PLAY_END_TIME) {
      // Only these two codes announce the larger time record behind `info`, so the code must be
      // checked before the cast. Other entries keep a zeroed time.
      const auto* t = reinterpret_cast<const QZ_DVR_MEDIA_PLAY_TIME_S*>(info);
      std::copy(t->time, t->time + 6, e.time.begin());
    }
    std::lock_guard<std::mutex> g(log->lock_);
    log->entries_.push_back(e);
    log->changed_.notify_all();
  }

  // Returns a copy taken under the lock, so a test can walk it while callbacks go on adding
  // records.
  std::vector<Entry> Entries() const {
    std::lock_guard<std::mutex> g(lock_);
    return entries_;
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const auto& e : Entries()) codes.push_back(e.code);
    return codes;
  }
  int Count(int32_t code) const {
    const auto codes = Codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  // Waits until a record with `code` (and `value`, unless -1) is there.
  bool WaitFor(int32_t code, std::chrono::milliseconds limit, int64_t value = -1) {
    std::unique_lock<std::mutex> g(lock_);
    // The condition is tested before any waiting, so a record already logged answers at once and a
    // 1 ms limit works as a plain check. A value of 0 is compared like any other; negative ones
    // match every value.
    return changed_.wait_for(g, limit, [&] {
      return std::any_of(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.code == code && (value < 0 || e.value == value); });
    });
  }
  // Waits until `done` holds for the records so far.
  bool WaitUntil(const std::function<bool(const std::vector<Entry>&)>& done, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock_);
    // `done` runs with lock_ held: it must judge by its argument, since calling Entries(), Codes()
    // or Count() on this log would lock the same mutex twice.
    return changed_.wait_for(g, limit, [&] { return done(entries_); });
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// What a stand-in player gets of the play controls.
struct ControlRecord {
  std::mutex lock;
  std::vector<std::string> calls;  // "pause 1", "step 1", "rate 2", "flush", "file audio 2", "clear audio 1"
  // Counts whole-string matches, so the text must be exactly what ControlledPlayer writes, such as
  // "rate 2".
  int Count(const std::string& call) {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  void Add(std::string call) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(std::move(call));
  }
};

// Most controls are just written down, without pausing or changing speed. Flush() also empties the
// queue, and the sound calls keep a flag and pass on to the base class.
class ControlledPlayer : public RecordingPlayer {
 public:
  ControlledPlayer(std::shared_ptr<PlayerRecord> record, std::shared_ptr<ControlRecord> controls)
      : RecordingPlayer(std::move(record)), controls_(std::move(controls)) {}
  // to_string turns the bool into 1 or 0, hence "pause 1" and "pause 0".
  void SetPaused(bool paused) override { controls_->Add("pause " + std::to_string(paused)); }
  void RequestStep(bool audio_lock) override { controls_->Add("step " + std::to_string(audio_lock)); }
  void SetRate(int rate) override { controls_->Add("rate " + std::to_string(rate)); }
  void Flush() override {
    // Cleared before the call is logged, so a test that sees "flush" knows the clearing is already
    // done.
    Queue().Clear();
    controls_->Add("flush");
  }
  void StopFileAudio(int flag) override { controls_->Add("file audio " + std::to_string(flag)); }
  void ClearAudio(bool service) override { controls_->Add("clear audio " + std::to_string(service)); }
  int32_t OpenSound() override {
    sound_open_ = true;
    return RecordingPlayer::OpenSound();
  }
  int32_t CloseSound() override {
    sound_open_ = false;
    return RecordingPlayer::CloseSound();
  }
  bool SoundOpen() const override { return sound_open_; }

 private:
  std::shared_ptr<ControlRecord> controls_;
  std::atomic<bool> sound_open_{false};
};

// Makes ControlledPlayers; keeps each one's records, in creation order.
struct ControlledFactory {
  std::mutex lock;
  // The three vectors grow together, so one index names the same player in each. Records and
  // controls are shared and outlive their player.
  std::vector<std::shared_ptr<PlayerRecord>> records;
  std::vector<std::shared_ptr<ControlRecord>> controls;
  // Not owned: an entry dangles once its player is destroyed, which is why Last() asks the record
  // first.
  std::vector<ControlledPlayer*> players;

  ChannelPlayerFactory Make() {
    // Captures this factory by pointer, so it must outlive whatever holds the returned function.
    return [this]() -> std::unique_ptr<ChannelPlayerInput> {
      auto record = std::make_shared<PlayerRecord>();
      auto control = std::make_shared<ControlRecord>();
      auto player = std::make_unique<ControlledPlayer>(record, control);
      std::lock_guard<std::mutex> g(lock);
      records.push_back(record);
      controls.push_back(control);
      players.push_back(player.get());
      return player;
    };
  }
  // The last player made, NULL when it is gone.
  ControlledPlayer* Last() {
    std::lock_guard<std::mutex> g(lock);
    // The destroyed flag is read from the shared record, as the player itself may be freed. The
    // pointer returned is not kept alive by this call.
    if (records.empty() || records.back()->destroyed) return nullptr;
    return players.back();
  }
  std::shared_ptr<ControlRecord> LastControls() {
    std::lock_guard<std::mutex> g(lock);
    // Unlike Last(), this still answers after the player is gone, so its calls can be checked
    // afterwards.
    return controls.empty() ? nullptr : controls.back();
  }
};

// Polls `done` every 5 ms for up to `limit`.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // `done` is tested before the deadline, so it runs at least once, and a condition that comes
  // true during the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace viruzudo::test
