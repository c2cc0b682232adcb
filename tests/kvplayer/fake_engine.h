// A scripted player engine for the window tests: every call is logged by
// name (with its arguments where they matter), results and states come from
// the script, and state reports are sent from a thread of its own as the
// real engine sends them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine_calls.h"

namespace kvplayer::test {

struct FakeEngine {
  // Script.
  uint32_t state = 0;
  int open_result = 0;
  int play_result = 0;
  int fast_result = 0;
  int slow_result = 0;
  int step_result = 0;
  int position_result = 0;
  uint32_t position = 0;
  uint32_t volume_left = 65535, volume_right = 65535;
  PLAYER_FILE_ATTR file_attr{};
  std::vector<unsigned char> snapshot;  // what SnapBMP hands out (empty: it fails)
  // Record.
  std::vector<std::string> calls;
  PLAYER_MEDIA_ATTR media_set{};
  uint32_t volume_set_left = 0, volume_set_right = 0;
  uint32_t position_set = 0;
  int mute_set = -1;
  int position_reads = 0;  // GetPlayPos calls (not logged: the window reads ten a second)
  std::string opened;
  QZ_PLAYER_STATE_CALLBACK callback = nullptr;
  void* user = nullptr;
  QZ_PLAYER_WINDOW window = nullptr;

  // Sends a state report from another thread and returns once it was sent.
  void Report(uint32_t new_state, uint32_t event = 0);
  // Calls whose name starts with `prefix`, in order.
  std::vector<std::string> CallsNamed(const std::string& prefix) const;
  int Count(const std::string& name) const;
};

// The engine the table below scripts; reset by Reset().
FakeEngine& Fake();
void ResetFake();
const EngineCalls& FakeEngineCalls();

}  // namespace kvplayer::test
