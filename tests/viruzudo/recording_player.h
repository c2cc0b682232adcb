// A channel player stand-in for tests and fuzz targets: it keeps a real
// frame queue, runs no thread, and writes down every call it gets into a
// record that outlives it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "viruzudo/channel_player_input.h"

namespace viruzudo::test {

// Gives the code under test a channel player that draws and plays nothing: its calls copy their
// arguments into a PlayerRecord under the record's lock and return results the test can set or
// fixed ones. RecordingFactory hands out such players and shares each record, so a test can still
// read it after the player is gone. Video frames take another path: they go into the player's own
// FrameQueue and must be taken out with Drain while the player lives. A test that reads a record
// while other threads may still call the player has to hold the record's lock.
struct AudioBlock {
  std::vector<uint8_t> bytes;
  int kind = 0;  // service kind or coding digit
  uint64_t time_stamp = 0;
  // Tells which of the two audio calls brought the block, and so how `kind` is to be read.
  bool service = false;
};

struct Frame {
  std::vector<uint8_t> bytes;
  uint32_t identifier = 0;
  uint64_t time_stamp = 0;
};

// The -1 values mean that no call has come yet. Brightness is unsigned and starts at 0, so a call
// with 0 cannot be told from no call.
struct PlayerRecord {
  std::mutex lock;
  uint32_t model_code = 0, stream_type_code = 0;
  int channel = -1, volume = -1, mode = -1;
  QZ_MEDIA_WINDOW window = nullptr;
  DrawCallback draw;
  bool started = false, stopped = false, destroyed = false;
  std::vector<std::pair<uint32_t, intptr_t>> posts;
  std::vector<AudioBlock> audio;
  int sound_opens = 0, sound_closes = 0, mute = -1;
  std::string text;
  int text_calls = 0;
  unsigned brightness = 0;
  int contrast = -1, show_info = -1;
  DecodedPictureCallback picture_callback;

  // Takes the lock itself, so the caller must not hold it: the mutex is not recursive. Each match
  // adds 1, so posts of 5, 7 and 5 give 2 for message 5.
  int Posts(uint32_t message) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const auto& p : posts) n += p.first == message;
    return n;
  }
};

class RecordingPlayer : public ChannelPlayerInput {
 public:
  // What Start answers, and what SetShowInfo answers.
  int32_t start_result = 0;
  int32_t show_info_result = 0;
  int32_t text_result = 0;

  explicit RecordingPlayer(std::shared_ptr<PlayerRecord> record, std::size_t queue_bytes = kPlayerQueueBytes)
      : record_(std::move(record)) {
    queue_.Allocate(queue_bytes);
  }
  // The record outlives this only because others share it; the flag is what tells them that the
  // player pointer is no longer usable.
  ~RecordingPlayer() override {
    std::lock_guard<std::mutex> g(record_->lock);
    record_->destroyed = true;
  }

  void SetCodes(uint32_t m, uint32_t s) override { Set([&] { record_->model_code = m, record_->stream_type_code = s; }); }
  void SetChannel(int c) override { Set([&] { record_->channel = c; }); }
  void SetVolume(int v) override { Set([&] { record_->volume = v; }); }
  void SetDrawCallback(const DrawCallback& d) override { Set([&] { record_->draw = d; }); }
  int32_t Start(QZ_MEDIA_WINDOW window, int mode) override {
    // Window and mode are kept even when the start is set to fail; only `started` and IsRunning
    // depend on the result.
    Set([&] { record_->window = window, record_->mode = mode, record_->started = start_result == 0; });
    running_ = start_result == 0;
    return start_result;
  }
  void Stop() override {
    Set([&] { record_->stopped = true; });
    running_ = false;
  }
  bool IsRunning() const override { return running_; }
  FrameQueue& Queue() override { return queue_; }
  void Post(uint32_t message, intptr_t parameter) override {
    Set([&] { record_->posts.emplace_back(message, parameter); });
  }
  void InputServiceAudio(const uint8_t* block, int length, int kind, uint64_t ts) override {
    // Copies the bytes, so the caller may reuse its block as soon as the call returns.
    Set([&] { record_->audio.push_back({std::vector<uint8_t>(block, block + length), kind, ts, true}); });
  }
  void InputLibraryAudio(const uint8_t* block, int length, int digit, uint64_t ts) override {
    Set([&] { record_->audio.push_back({std::vector<uint8_t>(block, block + length), digit, ts, false}); });
  }
  int32_t OpenSound() override {
    Set([&] { ++record_->sound_opens; });
    return 0;
  }
  int32_t CloseSound() override {
    Set([&] { ++record_->sound_closes; });
    return 0;
  }
  void SetMute(int mute) override { Set([&] { record_->mute = mute; }); }
  int32_t SetText(int, const unsigned char* text, int, int) override {
    // A null text is stored as an empty one, and the counter shows that the call was made. Other
    // text must end in a zero byte.
    Set([&] { record_->text = text ? reinterpret_cast<const char*>(text) : "", ++record_->text_calls; });
    return text_result;
  }
  int32_t SetBrightness(unsigned v) override {
    Set([&] { record_->brightness = v; });
    // The value is recorded although the answer is a failure, so a test can check both that the
    // call arrived and that its result was passed on.
    return QZ_MEDIA_E_FAILED;
  }
  int32_t SetContrast(int v) override {
    Set([&] { record_->contrast = v; });
    return QZ_MEDIA_E_FAILED;
  }
  int32_t SetShowInfo(int show) override {
    Set([&] { record_->show_info = show; });
    return show_info_result;
  }
  void StoreDecodedPictureCallback(const DecodedPictureCallback& c) override {
    Set([&] { record_->picture_callback = c; });
  }
  bool PictureSize(unsigned* w, unsigned* h) override {
    *w = *h = 0;
    return false;
  }
  bool CopyPicture(uint8_t*) override { return false; }

  // Takes every queued frame out.
  std::vector<Frame> Drain() {
    std::vector<Frame> frames;
    if (!buffer_) buffer_.reset(new uint8_t[queue_.Capacity()]);  // taken once, reused
    int length = 0;
    uint32_t id = 0;
    uint64_t ts = 0;
    while (queue_.Count() > 0) {
      if (queue_.Pop(buffer_.get(), queue_.Capacity(), &length, &id, &ts))
        frames.push_back({std::vector<uint8_t>(buffer_.get(), buffer_.get() + length), id, ts});
    }
    return frames;
  }

 private:
  // Runs f with the record locked. f must not lock the record again, as a call to Posts would, or
  // the thread would wait for itself.
  template <typename F>
  void Set(F&& f) {
    std::lock_guard<std::mutex> g(record_->lock);
    f();
  }
  std::shared_ptr<PlayerRecord> record_;
  FrameQueue queue_;
  std::unique_ptr<uint8_t[]> buffer_;
  bool running_ = false;
};

// A factory whose players write into records kept here, in creation order.
struct RecordingFactory {
  std::vector<std::shared_ptr<PlayerRecord>> records;
  // Entries match `records` by index and are not removed, so a pointer here dangles once its
  // record says destroyed.
  std::vector<RecordingPlayer*> live;  // the player behind each record while it exists
  int32_t start_result = 0;
  int32_t show_info_result = 0;
  bool fail = false;
  std::size_t queue_bytes = kPlayerQueueBytes;

  // The returned callable keeps a pointer to this factory, which must stay in place for as long as
  // players may be made.
  ChannelPlayerFactory Make() {
    return [this]() -> std::unique_ptr<ChannelPlayerInput> {
      // A failing factory adds no record, so the number of records equals the number of players
      // made.
      if (fail) return nullptr;
      auto record = std::make_shared<PlayerRecord>();
      auto player = std::make_unique<RecordingPlayer>(record, queue_bytes);
      // The results are copied at creation, so a later change in the factory affects only players
      // made after it. The text result is not copied and is set on the player itself.
      player->start_result = start_result;
      player->show_info_result = show_info_result;
      records.push_back(record);
      live.push_back(player.get());
      return player;
    };
  }
  // The player of the last record, or NULL when it has been deleted.
  RecordingPlayer* Last() {
    if (records.empty() || records.back()->destroyed) return nullptr;
    return live.back();
  }
};

}  // namespace viruzudo::test
