// Instances under random use: no deadlock, no leak, no callback after
// Uninitialize returns, however slow the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "kvplayer_sdk.h"
#include "player_files.h"
#include "player_fixture.h"

namespace playersdk::test {
namespace {

using namespace std::chrono_literals;

TEST(Lifetime, RandomOpenPlaySeekCloseCycles) {
  const std::vector<const char*> names = {"mp4", "recording_new_g711", "raw_264", "frame_avi_cut", "asf"};
  Player p;
  const uint32_t h = p.handle();
  std::mt19937 rng(20261214);
  for (int cycle = 0; cycle < 200; ++cycle) {
    const PlayerFile& f = PlayableFile(names[rng() % names.size()]);
    ASSERT_EQ(p.Open(f.path, f.raw), 0) << "cycle " << cycle;
    const int actions = static_cast<int>(rng() % 6);
    for (int a = 0; a < actions; ++a) {
      switch (rng() % 7) {
        case 0: QZ_PLAYER_Play(h, 1); break;
        case 1: QZ_PLAYER_Pause(h); break;
        case 2: QZ_PLAYER_SetPlayPos(h, rng() % 101); break;
        case 3: QZ_PLAYER_Fast(h); break;
        case 4: QZ_PLAYER_OneByOne(h); break;
        case 5: QZ_PLAYER_Stop(h); break;
        case 6: {
          const int shown = p.Shown();
          QZ_PLAYER_Play(h, 1);
          QZ_PLAYER_SetPlayPos(h, rng() % 90);
          p.WaitShown(shown + 1);
          break;
        }
      }
    }
    ASSERT_EQ(QZ_PLAYER_CloseFile(h), 0) << "cycle " << cycle;
    ASSERT_EQ(p.State(), 0u);
  }
}

struct SlowCallback {
  std::atomic<bool> uninitialized{false};
  std::atomic<int> late{0};
  std::atomic<int> calls{0};
  static int Call(uint32_t, uint32_t, uint32_t, void* user) {
    auto* self = static_cast<SlowCallback*>(user);
    ++self->calls;
    std::this_thread::sleep_for(50ms);  // a slow program
    if (self->uninitialized) ++self->late;
    return 0;
  }
};

TEST(Lifetime, UninitializeDuringPlayWithASlowCallback) {
  const PlayerFile& f = PlayableFile("mp4");
  for (int round = 0; round < 5; ++round) {
    SlowCallback cb;
    uint32_t h = 0;
    ASSERT_EQ(QZ_PLAYER_Initialize(&h), 0);
    ASSERT_EQ(QZ_PLAYER_SetStateCallBack(h, &SlowCallback::Call, &cb), 0);
    ASSERT_EQ(QZ_PLAYER_OpenFile(h, f.path.c_str()), 0);
    ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
    // Controls return at once whatever the callback does.
    ASSERT_EQ(QZ_PLAYER_Pause(h), 0);
    ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
    ASSERT_EQ(QZ_PLAYER_Uninitialize(h), 0);
    cb.uninitialized = true;
    EXPECT_EQ(cb.late.load(), 0);
    uint32_t state = 0;
    EXPECT_EQ(QZ_PLAYER_GetState(h, 0, &state), QZ_PLAYER_E_BAD_HANDLE);
  }
}

// The callback may call the engine; Uninitialize from it is refused rather
// than waiting for itself.
struct Reentrant {
  uint32_t handle = 0;
  std::atomic<int> refused{0};
  std::atomic<int> states{0};
  static int Call(uint32_t, uint32_t, uint32_t state, void* user) {
    auto* self = static_cast<Reentrant*>(user);
    uint32_t now = 0;
    QZ_PLAYER_GetState(self->handle, 0, &now);
    if (state == QZ_PLAYER_STATE_PLAYING && QZ_PLAYER_Uninitialize(self->handle) == QZ_PLAYER_E_REFUSED) ++self->refused;
    if (state == QZ_PLAYER_STATE_PLAYING) QZ_PLAYER_Pause(self->handle);
    ++self->states;
    return 0;
  }
};

TEST(Lifetime, CallbackCallsTheEngine) {
  Reentrant r;
  ASSERT_EQ(QZ_PLAYER_Initialize(&r.handle), 0);
  ASSERT_EQ(QZ_PLAYER_SetStateCallBack(r.handle, &Reentrant::Call, &r), 0);
  ASSERT_EQ(QZ_PLAYER_OpenFile(r.handle, PlayableFile("mp4").path.c_str()), 0);
  ASSERT_EQ(QZ_PLAYER_Play(r.handle, 1), 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (r.states < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(r.refused.load(), 1);
  uint32_t state = 0;
  EXPECT_EQ(QZ_PLAYER_GetState(r.handle, 0, &state), 0);
  EXPECT_EQ(state, 2u);
  EXPECT_EQ(QZ_PLAYER_Uninitialize(r.handle), 0);
}

// Closing from the callback while the program closes and uninitializes on
// its own thread: one close does the work, nothing waits for ever.
struct Closer {
  uint32_t handle = 0;
  std::atomic<int> closes{0};
  static int Call(uint32_t, uint32_t, uint32_t state, void* user) {
    auto* self = static_cast<Closer*>(user);
    if (state == QZ_PLAYER_STATE_PLAYING && QZ_PLAYER_CloseFile(self->handle) == 0) ++self->closes;
    return 0;
  }
};

TEST(Lifetime, CloseFromTheCallbackAndTheProgramAtOnce) {
  const PlayerFile& f = PlayableFile("raw_264");
  for (int round = 0; round < 20; ++round) {
    Closer c;
    ASSERT_EQ(QZ_PLAYER_Initialize(&c.handle), 0);
    ASSERT_EQ(QZ_PLAYER_SetStateCallBack(c.handle, &Closer::Call, &c), 0);
    PLAYER_MEDIA_ATTR attr{{QZ_PLAYER_MEDIA_RAW_H264, 0, 0, 0, 25}};
    ASSERT_EQ(QZ_PLAYER_SetMediaAttr(c.handle, 0, &attr), 0);
    ASSERT_EQ(QZ_PLAYER_OpenFile(c.handle, f.path.c_str()), 0);
    ASSERT_EQ(QZ_PLAYER_Play(c.handle, 1), 0);
    if (QZ_PLAYER_CloseFile(c.handle) == 0) ++c.closes;
    ASSERT_EQ(QZ_PLAYER_Uninitialize(c.handle), 0);
    EXPECT_EQ(c.closes.load(), 1);
  }
}

}  // namespace
}  // namespace playersdk::test
