#include "pcm_signals.h"

#include <algorithm>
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

double ToneShare(const std::vector<int16_t>& pcm, double hz) {
  constexpr std::size_t kBlock = 800;
  constexpr double kSilentRms = 100;
  std::vector<double> shares;
  for (std::size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
    double power = 0, in_phase = 0, quadrature = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      const double x = pcm[at + i];
      power += x * x;
      in_phase += x * std::cos(2 * M_PI * hz * double(i) / 8000.0);
      quadrature += x * std::sin(2 * M_PI * hz * double(i) / 8000.0);
    }
    if (std::sqrt(power / kBlock) < kSilentRms) continue;
    // A sine of amplitude A has power A^2/2 per sample; its projections give
    // A = 2 |(in_phase, quadrature)| / N.
    const double tone = 2 * (in_phase * in_phase + quadrature * quadrature) / double(kBlock);
    shares.push_back(tone / power);
  }
  if (shares.empty()) return 0;
  std::nth_element(shares.begin(), shares.begin() + static_cast<long>(shares.size() / 2), shares.end());
  return shares[shares.size() / 2];
}

}  // namespace palomer::test
