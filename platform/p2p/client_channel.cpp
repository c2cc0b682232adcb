#include "client_channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "p2p_api.h"

namespace p2p {

void ClientChannel::OpenAnswered(bool ok, uint32_t value, const Proof& device_proof) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kOpening) return;
  phase_ = ok ? Phase::kOpen : Phase::kRefused;
  open_value_ = value;
  device_proof_ = device_proof;
  changed_.notify_all();
}

ClientChannel::Phase ClientChannel::WaitOpened(int wait_ms, uint32_t* value, Proof* device_proof) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return phase_ != Phase::kOpening; });
  *value = open_value_;
  *device_proof = device_proof_;
  return phase_;
}

void ClientChannel::Consumed(std::size_t bytes) {
  const uint64_t sum = static_cast<uint64_t>(consumed_) + bytes;
  consumed_ = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

void ClientChannel::AddIoctrl(uint32_t type, std::vector<uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (clean_pending_ != 0 && (clean_flags_ & kIoctrlFlag) != 0) return;
  if (ioctrl_.size() >= kMaxIoctrlQueued) ioctrl_.pop_front();
  ioctrl_.push_back({type, std::move(data)});
  changed_.notify_all();
}

void ClientChannel::AddFrame(bool audio, uint8_t flags, uint32_t number, std::vector<uint8_t> body) {
  std::lock_guard lock(mutex_);
  auto& queue = audio ? audio_ : video_;
  const uint8_t kind = audio ? kAudioFlag : kVideoFlag;
  const std::size_t bytes = body.size();
  const bool discarded = clean_pending_ != 0 && (clean_flags_ & kind) != 0;
  const bool beyond_window = queued_bytes_ > 0 && queued_bytes_ + bytes > kChannelWindow;
  if (discarded || beyond_window || bytes < kFrameInfoSize) {
    Consumed(bytes);
    if (!discarded && (queue.empty() || !queue.back().lost)) queue.push_back(Frame{true, 0, 0, {}});
    return;
  }
  queued_bytes_ += bytes;
  queue.push_back(Frame{false, flags, number, std::move(body)});
}

void ClientChannel::AddLost(uint8_t flags) {
  std::lock_guard lock(mutex_);
  for (auto* queue : {&video_, &audio_}) {
    const uint8_t kind = queue == &video_ ? kVideoFlag : kAudioFlag;
    if ((flags & kind) == 0) continue;
    if (clean_pending_ != 0 && (clean_flags_ & kind) != 0) continue;
    if (queue->empty() || !queue->back().lost) queue->push_back(Frame{true, 0, 0, {}});
  }
}

void ClientChannel::CleanDone(uint32_t sequence) {
  std::lock_guard lock(mutex_);
  if (sequence == clean_pending_) {
    clean_pending_ = 0;
    clean_flags_ = 0;
  }
}

void ClientChannel::End(int code) {
  std::lock_guard lock(mutex_);
  if (end_code_ == 0) end_code_ = code;
  if (phase_ == Phase::kOpening) phase_ = Phase::kEnded;
  changed_.notify_all();
}

int ClientChannel::RecvIoctrl(uint32_t* type, char* buffer, int size, int wait_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                    [this] { return !ioctrl_.empty() || end_code_ != 0; });
  if (ioctrl_.empty()) return end_code_ != 0 ? end_code_ : AV_ERR_NO_MESSAGE;
  Ioctrl m = std::move(ioctrl_.front());
  ioctrl_.pop_front();
  if (m.data.size() > static_cast<std::size_t>(size)) return AV_ERR_BUFFER_TOO_SMALL;
  if (!m.data.empty()) std::memcpy(buffer, m.data.data(), m.data.size());
  if (type != nullptr) *type = m.type;
  return static_cast<int>(m.data.size());
}

int ClientChannel::RecvFrame(std::deque<Frame>& queue, char* buffer, int size, int* actual, int* expected,
                             char* info, int info_size, int* info_actual, unsigned int* frame_number,
                             bool audio) {
  std::lock_guard lock(mutex_);
  if (queue.empty()) return end_code_ != 0 ? end_code_ : AV_ERR_NO_FRAME;
  Frame f = std::move(queue.front());
  queue.pop_front();
  if (f.lost) return AV_ERR_LOST_FRAME;
  queued_bytes_ -= f.body.size();
  Consumed(f.body.size());

  const std::size_t info_n = std::min<std::size_t>(kFrameInfoSize, info_size < 0 ? 0 : info_size);
  if (info != nullptr && info_n > 0) std::memcpy(info, f.body.data(), info_n);
  if (info_actual != nullptr) *info_actual = static_cast<int>(info_n);
  const std::size_t length = f.body.size() - kFrameInfoSize;
  const std::size_t room = size < 0 ? 0 : static_cast<std::size_t>(size);
  if (frame_number != nullptr) *frame_number = f.number;
  if (expected != nullptr) *expected = static_cast<int>(length);
  // Audio frames that do not fit are dropped whole.
  if (audio && length > room) return AV_ERR_LOST_FRAME;
  const std::size_t copied = std::min(length, room);
  if (copied > 0) std::memcpy(buffer, f.body.data() + kFrameInfoSize, copied);
  if (actual != nullptr) *actual = static_cast<int>(copied);
  if (length > room || (f.flags & kFrameIncomplete) != 0) return AV_ERR_INCOMPLETE_FRAME;
  return static_cast<int>(length);
}

int ClientChannel::RecvVideo(char* buffer, int size, int* actual, int* expected, char* info, int info_size,
                             int* info_actual, unsigned int* frame_number) {
  return RecvFrame(video_, buffer, size, actual, expected, info, info_size, info_actual, frame_number, false);
}

int ClientChannel::RecvAudio(char* buffer, int size, char* info, int info_size, unsigned int* frame_number) {
  return RecvFrame(audio_, buffer, size, nullptr, nullptr, info, info_size, nullptr, frame_number, true);
}

uint32_t ClientChannel::Clean(uint8_t flags) {
  std::lock_guard lock(mutex_);
  if (++clean_sequence_ == 0) clean_sequence_ = 1;
  for (auto* queue : {&video_, &audio_}) {
    const uint8_t kind = queue == &video_ ? kVideoFlag : kAudioFlag;
    if ((flags & kind) == 0) continue;
    for (const auto& f : *queue) {
      queued_bytes_ -= f.body.size();
      Consumed(f.body.size());
    }
    queue->clear();
  }
  if ((flags & kIoctrlFlag) != 0) ioctrl_.clear();
  clean_pending_ = clean_sequence_;
  clean_flags_ |= flags;
  return clean_sequence_;
}

uint32_t ClientChannel::TakeConsumed(uint32_t at_least) {
  std::lock_guard lock(mutex_);
  if (consumed_ < at_least && !(video_.empty() && audio_.empty())) return 0;
  const uint32_t n = consumed_;
  consumed_ = 0;
  return n;
}

int ClientChannel::ended() const {
  std::lock_guard lock(mutex_);
  return end_code_;
}

}  // namespace p2p
