/*
 * Turns queue depth, time stamps, play rate and audio position into sleep times and verdicts; the
 * functions keep no state. QueueDepthSleepMs picks one of two tables by target depth: the low one
 * looks at the queue alone, the high one also at the spacing of the time stamps. The frame
 * interval and the audio comparison both go through LowWordDifference, so they hold across a wrap
 * of the low 32 bits.
 */
#include "viruzudo/pacing.h"

#include <algorithm>

namespace viruzudo {
namespace {

// With t = 5 an empty queue gives 100 ms, 5 frames give 33 and 30 frames give 5.
int LowTargetSleep(int count, int t) {
  if (count < t - 20) return 250;
  if (count < t - 10) return 150;
  if (count < t - 4) return 100;
  if (count <= t - 3) return 60;
  if (count == t - 2) return 40;
  if (count == t - 1) return 35;
  if (count == t) return 33;
  if (count == t + 1) return 30;
  if (count == t + 2) return 25;
  if (count <= t + 9) return 20;
  if (count <= t + 14) return 15;
  if (count <= t + 24) return 10;
  return 5;
}

int HighTargetSleep(int count, int t, uint64_t current, uint64_t next) {
  int64_t ms = (static_cast<int64_t>(next) - static_cast<int64_t>(current)) / 1000;
  if (ms <= 0 || ms > 10000) ms = 33;
  const int64_t e = std::max<int64_t>(1, ms / 30);
  // Frames more than 100 ms apart lower the depth aimed at: t = 15 at 200 ms gives 495 / 200 = 2.
  const int64_t g = ms > 100 ? t * 33 / ms : t;
  const int64_t d = count - g;
  if (d >= 100) return 5;
  if (d >= 90) return 10;
  if (d >= 70) return 15;
  if (d >= 60) return 20;
  if (d >= 50) return 25;
  int64_t sleep;
  if (d <= -20) sleep = ms + 100 * e;
  else if (d <= -15) sleep = ms + 50 * e;
  else if (d <= -12) sleep = ms + 30 * e;
  else if (d <= -10) sleep = ms + 20 * e;
  else if (d <= -7) sleep = ms + 15 * e;
  else if (d <= -5) sleep = ms + 8 * e;
  else if (d <= -3) sleep = ms + 2 * e;
  else if (d <= 2) sleep = ms;
  else if (d <= 4) sleep = ms - 2 * e;
  else if (d <= 9) sleep = ms - 8 * e;
  else if (d <= 19) sleep = ms - 15 * e;
  else if (d <= 29) sleep = ms - 25 * e;
  else if (d <= 34) sleep = ms - 2 * e;
  else if (d <= 39) sleep = ms - 8 * e;
  else if (d <= 44) sleep = ms - 15 * e;
  else sleep = ms - 20 * e;
  // The steps grow with ms: a spacing of 10 s could ask for 43300 ms, and one of 1 ms could go
  // below zero.
  return static_cast<int>(std::clamp<int64_t>(sleep, 1, 1000));
}

// The unsigned subtraction wraps: 5 minus 0xFFFFFFFB gives 10. The sign is right while the stamps
// lie less than 2^31 us apart, about 35 minutes.
int32_t LowWordDifference(uint64_t a, uint64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

int QueueDepthSleepMs(int count, int target, uint64_t current, uint64_t next) {
  return target <= 10 ? LowTargetSleep(count, target) : HighTargetSleep(count, target, current, next);
}

int64_t FrameDeltaUs(uint64_t current, uint64_t next) {
  if (current == 0) return 0;
  const int64_t delta = LowWordDifference(next, current);
  return (delta < 0 || delta > 1500000) ? 1000000 : delta;
}

int64_t ScaledDeltaUs(int64_t delta_us, int rate, bool paused) {
  if (paused || rate == 0) return delta_us;
  rate = std::clamp(rate, -4, 4);
  // Each rate step doubles or halves: 40000 us becomes 10000 at rate 2 and 80000 at rate -1.
  return rate < 0 ? delta_us << -rate : delta_us >> rate;
}

AudioVerdict CompareWithAudio(uint64_t next_video, uint64_t first_audio, uint64_t second_audio) {
  const int32_t v = LowWordDifference(next_video, first_audio);
  if (v < -80000) return AudioVerdict::kVideoLate;
  if (v > 80000 && LowWordDifference(next_video, second_audio) > 80000) return AudioVerdict::kVideoEarly;
  return AudioVerdict::kNone;
}

// A count of 1, or one below -1, matches no case and leaves the tick alone.
int ReferenceTickOffsetMs(int m, bool audio_seen_before) {
  if (m >= 28) return 0;
  if (m >= 25) return 1;
  if (m >= 20) return 2;
  if (m >= 15) return 3;
  if (m >= 10) return 4;
  if (m >= 5) return 5;
  if (m >= 2) return 6;
  if (m == -1) return 6;
  if (m == 0) return audio_seen_before ? 7 : 9;
  return -1;
}

}  // namespace viruzudo
