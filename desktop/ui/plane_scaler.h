// PlaneScaler: scales one 8-bit plane (a picture's luma or one of its
// chroma planes) to another size with a tent filter: plain linear
// interpolation between the two nearest samples when enlarging, and, when
// shrinking, a tent as wide as the reduction, so every source sample counts
// and a shrunk picture does not shimmer. Sample centres line up (the first
// and last target samples sit half a step inside the source's edges), the
// edges repeat, and the figures are fixed point: coefficients of 14 bits,
// the rows in between kept to 1/128 of a level, rounded once at the end.
//
// The rows are filtered down first (each target row a weighted sum of
// source rows, across the whole width), then along, so the work along the
// rows is done on the target's rows only. The coefficients and the row in
// between are worked out once and kept while the source and target sizes
// stay the same, so scaling a picture allocates nothing. Built for the wide
// vector units where the processor has them (256- or 512-bit), with a plain
// build elsewhere; all give the same bytes. No GUI toolkit here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace palomer::ui {

struct PlaneSource {
  const uint8_t* data = nullptr;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next, at least `width`
  int width = 0;
  int height = 0;
};

class PlaneScaler {
 public:
  // The build used: the widest the processor runs (kBest), no wider than
  // 256-bit vectors (kAvx2), or the plain one (kBaseline); the narrower ones
  // are for tests. All give the same bytes.
  enum class Instructions { kBest, kAvx512, kAvx2, kBaseline };

  explicit PlaneScaler(Instructions instructions = Instructions::kBest);

  // Writes `source` scaled to `width` x `height` at `target` (`target_stride`
  // bytes per row). False on a missing plane, a size below 1 x 1, or a stride
  // shorter than its row.
  bool Scale(const PlaneSource& source, uint8_t* target, std::ptrdiff_t target_stride, int width, int height);

  // The same for target rows `first` to `first + count - 1` only, row `first`
  // written at `target`: a band of a larger picture, to be used while it is
  // still in cache. False also when the band lies outside the target.
  bool ScaleRows(const PlaneSource& source, int width, int height, int first, int count, uint8_t* target,
                 std::ptrdiff_t target_stride);

  // One dimension's filter: target sample i is the sum over j < taps of
  // source sample first[i] + j times coefficients[i * stride + j] / 2^14.
  struct Filter {
    int source = 0, target = 0;
    int taps = 0;    // the widest span of non-zero coefficients
    int stride = 0;  // coefficients per target sample: taps rounded up for the vector code
    std::vector<int> first;
    std::vector<int> count;  // non-zero span of each target sample (first + count <= source)
    std::vector<int16_t> coefficients;
    // With 4 coefficients a sample (stride 4, used only where each pair of
    // neighbouring target samples reads within 8 source samples of the
    // pair's first): per 8 target samples, the byte order that picks each
    // one's 4 values out of the 8 from its pair's first (16 bytes a pair).
    std::vector<uint8_t> picks;
    // For the 512-bit build, the target samples in runs of 16 (the last run
    // ending at the last sample): each run's values lie within 64 of the row
    // from the run's `run_first`, and for each pair of coefficients one
    // two-register word permutation by `run_picks` puts each sample's pair of
    // values in a 32-bit lane of its own, where one multiply-add adds them
    // to its sum with `run_coefficients`. Empty where a run's values lie
    // further apart (shrinking by more than about 3.7).
    std::vector<int> run_first;
    std::vector<uint16_t> run_picks;        // per run, per pair: 32 word indices
    std::vector<int16_t> run_coefficients;  // per run, per pair: 16 pairs
  };

 private:
  void Prepare(int source_width, int source_height, int width, int height);

  Instructions used_;  // never kBest
  Filter down_;  // rows (source height to target height)
  Filter along_; // columns (source width to target width)
  std::vector<int16_t> between_;  // one row filtered down, then room the vector code may read past it
};

}  // namespace palomer::ui
