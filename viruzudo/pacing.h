// The channel player's pacing arithmetic, apart from its thread so each
// rule can be checked on its own: the sleep after a frame when pacing by
// queue depth, the frame interval from time stamps and the play rate, the
// comparison of video with the audio position, and the reference-tick
// offset from the number of audio frames waiting.
#pragma once

#include <cstdint>

namespace viruzudo {

inline constexpr int64_t kDefaultFrameDeltaUs = 150000;

// Queue-depth pacing: ms to sleep with `count` frames queued after showing
// one, for target depth 5 or 15; `current` and `next` are the time stamps
// (us) of the frame shown and the one expected after it.
int QueueDepthSleepMs(int count, int target, uint64_t current, uint64_t next);

// The time (us) between the frame shown and the next from their low words;
// 0 when nothing was shown yet; a negative step or one above 1.5 s counts as 1 s.
int64_t FrameDeltaUs(uint64_t current, uint64_t next);

// The frame interval in us at a rate exponent (-4..4; 0 normal speed,
// negative slower, positive faster); while paused the rate does not apply.
int64_t ScaledDeltaUs(int64_t delta_us, int rate, bool paused);

enum class AudioVerdict { kNone, kVideoLate, kVideoEarly };
// Video against the audio position: late when its next frame is more than
// 80 ms behind the first audio position, early when it is more than 80 ms
// ahead of both positions.
AudioVerdict CompareWithAudio(uint64_t next_video, uint64_t first_audio, uint64_t second_audio);

// ms to set the reference tick back from `frames` audio frames waiting (-1:
// not known); -1 when the tick is to be left as it is.
int ReferenceTickOffsetMs(int frames, bool audio_seen_before);

}  // namespace viruzudo
