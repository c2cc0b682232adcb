#include "pcm_signals.h"

#include <cmath>
#include <cstddef>

namespace palomer::test {

std::vector<int16_t> Tone(int samples, double hz, double amplitude) {
  std::vector<int16_t> pcm(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i)
    pcm[static_cast<std::size_t>(i)] =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 8000.0)));
  return pcm;
}

double SnrDb(const std::vector<int16_t>& want, const std::vector<int16_t>& got) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
    signal += double(want[i]) * want[i];
    noise += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

}  // namespace palomer::test
