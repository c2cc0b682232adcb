#include "jpeg_scan.h"

#include <algorithm>

#include "jpeg_tables.h"

namespace kvplayer::jpeg {
namespace {

// A product with a constant in units of 1/256.
inline int32_t K(int32_t x, int32_t k) { return (x * k) >> 8; }

void Dct8(int32_t* d, int step) {
  const int32_t t0 = d[0] + d[7 * step], t7 = d[0] - d[7 * step];
  const int32_t t1 = d[step] + d[6 * step], t6 = d[step] - d[6 * step];
  const int32_t t2 = d[2 * step] + d[5 * step], t5 = d[2 * step] - d[5 * step];
  const int32_t t3 = d[3 * step] + d[4 * step], t4 = d[3 * step] - d[4 * step];
  // Even part.
  const int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
  d[0] = e10 + e11;
  d[4 * step] = e10 - e11;
  const int32_t z1 = K(e12 + e13, 181);
  d[2 * step] = e13 + z1;
  d[6 * step] = e13 - z1;
  // Odd part.
  const int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
  const int32_t z5 = K(o10 - o12, 98);
  const int32_t z2 = K(o10, 139) + z5;
  const int32_t z4 = K(o12, 334) + z5;
  const int32_t z3 = K(o11, 181);
  const int32_t z11 = t7 + z3, z13 = t7 - z3;
  d[5 * step] = z13 + z2;
  d[3 * step] = z13 - z2;
  d[step] = z11 + z4;
  d[7 * step] = z11 - z4;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint32_t value, int n) {
    if (n <= 0) return;
    value &= (1u << n) - 1;
    accumulator_ |= value << (32 - pending_ - n);
    pending_ += n;
    while (pending_ >= 8) {
      Byte(static_cast<uint8_t>(accumulator_ >> 24));
      accumulator_ <<= 8;
      pending_ -= 8;
    }
  }
  void Flush() {
    if (pending_ > 0) Put((1u << (8 - pending_)) - 1, 8 - pending_);
  }

 private:
  void Byte(uint8_t b) {
    out_->push_back(b);
    if (b == 0xFF) out_->push_back(0x00);
  }
  std::vector<uint8_t>* out_;
  uint32_t accumulator_ = 0;
  int pending_ = 0;
};

int BitsOf(int v) {
  int n = 0;
  for (unsigned a = static_cast<unsigned>(v < 0 ? -v : v); a != 0; a >>= 1) ++n;
  return n;
}

struct Component {
  const std::array<HuffmanCode, 256>& dc;
  const std::array<HuffmanCode, 256>& ac;
  const std::array<int32_t, 64>& reciprocal;
  int predictor = 0;
};

void CodeBlock(int32_t block[64], Component& c, BitWriter& bits) {
  for (int i = 0; i < 64; ++i) block[i] -= 128;
  ForwardDct(block);
  int16_t zz[64];
  for (int k = 0; k < 64; ++k) {
    const int i = kZigzag[k];
    const int64_t scaled = static_cast<int64_t>(block[i]) * c.reciprocal[i];
    // floor(c R / 8192 + 1/2)
    zz[k] = static_cast<int16_t>((scaled + 4096) >> 13);
  }
  const int diff = zz[0] - c.predictor;
  c.predictor = zz[0];
  const int category = BitsOf(diff);
  bits.Put(c.dc[category].code, c.dc[category].length);
  if (diff != 0) bits.Put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), category);
  int last = 63;
  while (last > 0 && zz[last] == 0) --last;
  int run = 0;
  for (int k = 1; k <= last; ++k) {
    const int v = zz[k];
    if (v == 0) {
      if (run == 15) {
        bits.Put(c.ac[0xF0].code, c.ac[0xF0].length);
        run = 0;
      } else {
        ++run;
      }
      continue;
    }
    const int size = BitsOf(v);
    const int symbol = run * 16 + size;
    bits.Put(c.ac[symbol].code, c.ac[symbol].length);
    bits.Put(static_cast<uint32_t>(v < 0 ? v - 1 : v), size);
    run = 0;
  }
  if (last != 63) bits.Put(c.ac[0x00].code, c.ac[0x00].length);
}

}  // namespace

void ForwardDct(int32_t block[64]) {
  for (int row = 0; row < 8; ++row) Dct8(block + row * 8, 1);
  for (int column = 0; column < 8; ++column) Dct8(block + column, 8);
}

void EncodeScan(const Planes& planes, int quality, std::vector<uint8_t>* out) {
  Component y{Codes(kDcLuminance), Codes(kAcLuminance), LuminanceReciprocal(quality)};
  Component cb{Codes(kDcChrominance), Codes(kAcChrominance), ChrominanceReciprocal(quality)};
  Component cr{Codes(kDcChrominance), Codes(kAcChrominance), ChrominanceReciprocal(quality)};
  BitWriter bits(out);
  const int w = planes.width, h = planes.height;
  const int cw = w / 2, ch = h / 2;  // each chroma component's own size
  int32_t block[64];
  for (int my = 0; my < (h + 15) / 16; ++my) {
    for (int mx = 0; mx < (w + 15) / 16; ++mx) {
      for (int part = 0; part < 4; ++part) {
        const int x0 = mx * 16 + (part % 2) * 8, y0 = my * 16 + (part / 2) * 8;
        for (int r = 0; r < 8; ++r) {
          // Outside the picture: the last column, then the last row.
          const int yy = std::min(y0 + r, h - 1);
          for (int c = 0; c < 8; ++c) block[r * 8 + c] = planes.y[static_cast<std::size_t>(yy) * w + std::min(x0 + c, w - 1)];
        }
        CodeBlock(block, y, bits);
      }
      for (int which = 0; which < 2; ++which) {  // Cb (odd bytes), then Cr (even bytes)
        for (int r = 0; r < 8; ++r) {
          const int row = std::min(my * 8 + r, ch - 1);
          for (int c = 0; c < 8; ++c) {
            const int column = std::min(mx * 8 + c, cw - 1);
            block[r * 8 + c] = planes.chroma[static_cast<std::size_t>(row) * w + 2 * column + (which == 0 ? 1 : 0)];
          }
        }
        CodeBlock(block, which == 0 ? cb : cr, bits);
      }
    }
  }
  bits.Flush();
}

}  // namespace kvplayer::jpeg
