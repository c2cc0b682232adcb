// Test signals for 8 kHz voice paths: a sine tone, the signal-to-noise
// ratio of a decoded copy against what was coded, and how much of a
// decoded signal is a given tone.
#pragma once

#include <cstdint>
#include <vector>

namespace palomer::test {

// `samples` 16-bit samples of a `hz` sine at 8 kHz with peak `amplitude`.
std::vector<int16_t> Tone(int samples, double hz, double amplitude);

// SNR in dB of `got` against `want` over their common length; 200 when they
// are equal.
double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got);

// The share (0..1) of the signal's power that lies at `hz`, the median over
// blocks of 100 ms (a whole number of periods for tones at multiples of
// 10 Hz); blocks of near silence do not count. 0 when no block counts.
double ToneShare(const std::vector<int16_t>& pcm, double hz);

}  // namespace palomer::test
