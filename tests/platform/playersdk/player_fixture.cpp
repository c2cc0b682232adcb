#include "player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/sink_registry.h"
#include "media_reference.h"

namespace playersdk::test {

int StateLog::Callback(uint32_t /*reserved*/, uint32_t event, uint32_t state, void* user) {
  auto* self = static_cast<StateLog*>(user);
  if (event != QZ_PLAYER_EVENT_STATE) return 0;
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->states_.push_back(state);
  }
  self->changed_.notify_all();
  return 0;
}

std::vector<uint32_t> StateLog::states() const {
  std::lock_guard<std::mutex> guard(lock_);
  return states_;
}

bool StateLog::WaitFor(uint32_t state, int times, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] {
    return std::count(states_.begin(), states_.end(), state) >= times;
  });
}

void StateLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  states_.clear();
}

Player::Player(unsigned sink_capabilities)
    : sink_(std::make_shared<platform::display::MemorySink>(sink_capabilities, 2)) {
  sink_->SetObserver([this](const platform::display::Picture& p) {
    const auto planes = platform::display::MemorySink::TightPlanes(p);
    const std::string md5 = viruzudo::test::Md5Hex(planes.data(), planes.size());
    std::lock_guard<std::mutex> guard(md5_lock_);
    md5s_.push_back(md5);
  });
  window_ = platform::display::SinkRegistry::Get().Register(sink_);
  EXPECT_EQ(QZ_PLAYER_Initialize(&handle_), 0);
  EXPECT_EQ(QZ_PLAYER_SetStateCallBack(handle_, &StateLog::Callback, &log_), 0);
  EXPECT_EQ(QZ_PLAYER_SetDrawWnd(handle_, window_), 0);
}

Player::~Player() {
  EXPECT_EQ(QZ_PLAYER_Uninitialize(handle_), 0);
  platform::display::SinkRegistry::Get().Unregister(window_);
}

int Player::Open(const std::string& path, bool raw) {
  PLAYER_MEDIA_ATTR attr{};
  EXPECT_EQ(QZ_PLAYER_GetMediaAttr(handle_, 0, &attr), 0);
  attr.words[0] = raw ? QZ_PLAYER_MEDIA_RAW_H264 : 0;
  attr.words[1] = 1280;
  attr.words[2] = 2048;
  attr.words[3] = 5120000;
  attr.words[4] = 30;
  EXPECT_EQ(QZ_PLAYER_SetMediaAttr(handle_, 0, &attr), 0);
  return QZ_PLAYER_OpenFile(handle_, path.c_str());
}

std::vector<std::string> Player::Md5s() const {
  std::lock_guard<std::mutex> guard(md5_lock_);
  return md5s_;
}

uint32_t Player::State() const {
  uint32_t state = 99;
  EXPECT_EQ(QZ_PLAYER_GetState(handle_, 0, &state), 0);
  return state;
}

int IndexOf(const std::vector<std::string>& reference, const std::string& md5) {
  const auto it = std::find(reference.begin(), reference.end(), md5);
  return it == reference.end() ? -1 : static_cast<int>(it - reference.begin());
}

}  // namespace playersdk::test
