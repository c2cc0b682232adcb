// Test signals for 8 kHz voice paths: a sine tone and the signal-to-noise
// ratio of a decoded copy against what was coded.
#pragma once

#include <cstdint>
#include <vector>

namespace palomer::test {

// `samples` 16-bit samples of a `hz` sine at 8 kHz with peak `amplitude`.
std::vector<int16_t> Tone(int samples, double hz, double amplitude);

// SNR in dB of `got` against `want` over their common length; 200 when they
// are equal.
double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got);

}  // namespace palomer::test
