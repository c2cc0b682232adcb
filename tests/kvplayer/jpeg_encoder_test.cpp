// The snapshot JPEG encoder: its segments byte by byte, the quantisation
// tables by quality, refused sizes, byte stuffing, the scan of a flat
// picture read back by a Huffman decoder of the test's own, and pictures
// decoded by djpeg, ffmpeg and ImageMagick against the encoder's own planes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "jpeg_encoder.h"
#include "jpeg_planes.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using palomer::test::ReadFileBytes;
using palomer::test::RunCommand;
using palomer::test::ScratchDir;

// A picture as the snapshot dialog hands it over: bottom-up rows of B, G, R.
struct Picture {
  int width = 0, height = 0;
  Bytes pixels;
};

Picture Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) {
    p.pixels[i] = b;
    p.pixels[i + 1] = g;
    p.pixels[i + 2] = r;
  }
  return p;
}

Picture Noise(int w, int h, unsigned seed) {
  Picture p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  std::mt19937 rng(seed);
  for (auto& v : p.pixels) v = static_cast<uint8_t>(rng());
  return p;
}

// A picture ffmpeg draws (testsrc, mandelbrot, ...), upside down as BGR.
Picture Drawn(const std::string& source, int w, int h) {
  const std::string out = ScratchDir("drawn") + "/picture.bgr";
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  EXPECT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        source + "=size=" + size, "-frames:v", "1", "-vf", "vflip", "-pix_fmt", "bgr24", "-f",
                        "rawvideo", out}),
            0);
  return Picture{w, h, ReadFileBytes(out)};
}

Bytes Encode(const Picture& p, int quality) {
  CJpegEncoder e;
  Bytes out;
  EXPECT_EQ(e.Encode(quality, p.pixels.data(), p.width, p.height, &out), 0);
  EXPECT_EQ(e.EncodedLength(), static_cast<int>(out.size()));
  return out;
}

std::string Save(const Picture& p, int quality, const std::string& name) {
  const std::string path = ScratchDir("jpeg_" + name) + "/" + name + ".jpg";
  CJpegEncoder e;
  EXPECT_EQ(e.SaveJpeg(path.c_str(), quality, p.pixels.data(), p.width, p.height), 0);
  return path;
}

Bytes Segment(const Bytes& jpeg, std::size_t at) {
  const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
  return Bytes(jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
}

// Offsets of the segments from SOI to SOS.
std::vector<std::size_t> SegmentOffsets(const Bytes& jpeg) {
  std::vector<std::size_t> at = {0};
  std::size_t p = 2;
  while (p + 4 <= jpeg.size()) {
    at.push_back(p);
    if (jpeg[p + 1] == 0xDA) break;
    p += 2 + ((jpeg[p + 2] << 8) | jpeg[p + 3]);
  }
  return at;
}

TEST(JpegEncoder, SegmentsInOrderByteForByte) {
  const Bytes jpeg = Encode(Drawn("testsrc", 352, 288), 100);
  const auto at = SegmentOffsets(jpeg);
  ASSERT_EQ(at.size(), 10u);
  EXPECT_EQ(Bytes(jpeg.begin(), jpeg.begin() + 2), (Bytes{0xFF, 0xD8}));
  EXPECT_EQ(Segment(jpeg, at[1]), (Bytes{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00,
                                         0x01, 0x00, 0x01, 0x00, 0x00}));
  for (int t = 0; t < 2; ++t) {
    Bytes dqt = {0xFF, 0xDB, 0x00, 0x43, static_cast<uint8_t>(t)};
    dqt.resize(69, 1);  // quality 100: every step 1
    EXPECT_EQ(Segment(jpeg, at[2 + t]), dqt);
  }
  EXPECT_EQ(Segment(jpeg, at[4]), (Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x20, 0x01, 0x60, 0x03, 0x01, 0x22,
                                         0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
  // The DC tables whole; the AC tables by their heads and counts.
  EXPECT_EQ(Segment(jpeg, at[5]), (Bytes{0xFF, 0xC4, 0x00, 0x1F, 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                         0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Segment(jpeg, at[6]), (Bytes{0xFF, 0xC4, 0x00, 0x1F, 0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
                                         0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const Bytes ac_l = Segment(jpeg, at[7]), ac_c = Segment(jpeg, at[8]);
  EXPECT_EQ(Bytes(ac_l.begin(), ac_l.begin() + 21),
            (Bytes{0xFF, 0xC4, 0x00, 0xB5, 0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D}));
  EXPECT_EQ(Bytes(ac_l.begin() + 21, ac_l.begin() + 29), (Bytes{0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12}));
  EXPECT_EQ(Bytes(ac_c.begin(), ac_c.begin() + 21),
            (Bytes{0xFF, 0xC4, 0x00, 0xB5, 0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}));
  EXPECT_EQ(Bytes(ac_c.begin() + 21, ac_c.begin() + 29), (Bytes{0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21}));
  EXPECT_EQ(ac_l.back(), 0xFA);
  EXPECT_EQ(ac_c.back(), 0xFA);
  EXPECT_EQ(Segment(jpeg, at[9]),
            (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
  EXPECT_EQ(Bytes(jpeg.end() - 2, jpeg.end()), (Bytes{0xFF, 0xD9}));
}

struct DqtCase {
  int quality;
  Bytes luminance;    // the first 8 steps in zigzag order
  Bytes chrominance;
};

TEST(JpegEncoder, QuantisationTablesByQuality) {
  const DqtCase cases[] = {
      {1, Bytes(8, 255), Bytes(8, 255)},
      {50, {16, 11, 12, 14, 12, 10, 16, 14}, {17, 18, 18, 24, 21, 24, 47, 26}},
      {75, {8, 6, 6, 7, 6, 5, 8, 7}, {9, 9, 9, 12, 11, 12, 24, 13}},
      {90, {3, 2, 2, 3, 2, 2, 3, 3}, {3, 4, 4, 5, 4, 5, 10, 5}},
      {100, Bytes(8, 1), Bytes(8, 1)},
  };
  const Picture p = Flat(16, 16, 90, 140, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    const Bytes jpeg = Encode(p, c.quality);
    const auto at = SegmentOffsets(jpeg);
    const Bytes l = Segment(jpeg, at[2]), ch = Segment(jpeg, at[3]);
    EXPECT_EQ(Bytes(l.begin() + 5, l.begin() + 13), c.luminance);
    EXPECT_EQ(Bytes(ch.begin() + 5, ch.begin() + 13), c.chrominance);
    EXPECT_EQ(l.back(), c.quality == 50 ? 99 : l.back());  // the last step of K.1 at quality 50
  }
  const Picture q = Drawn("testsrc", 64, 48);
  EXPECT_EQ(Encode(q, 0), Encode(q, 1));
  EXPECT_EQ(Encode(q, -5), Encode(q, 1));
  EXPECT_EQ(Encode(q, 150), Encode(q, 100));
}

TEST(JpegEncoder, RefusedPicturesWriteNothing) {
  const std::string dir = ScratchDir("jpeg_refused");
  const struct {
    int w, h;
  } sizes[] = {{1924, 1080}, {1920, 1284}, {350, 288}, {352, 286}, {0, 288}, {352, 0}, {-4, 8}};
  const Picture big = Flat(1924, 1284, 1, 2, 3);
  CJpegEncoder e;
  for (const auto& s : sizes) {
    const std::string path = dir + "/" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".jpg";
    EXPECT_EQ(e.SaveJpeg(path.c_str(), 100, big.pixels.data(), s.w, s.h), -1) << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
  EXPECT_EQ(e.SaveJpeg((dir + "/null.jpg").c_str(), 100, nullptr, 352, 288), -1);
  EXPECT_EQ(e.SaveJpeg(nullptr, 100, big.pixels.data(), 352, 288), -1);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  // A file that cannot be written: -1 and nothing left behind.
  EXPECT_EQ(e.SaveJpeg((dir + "/missing/shot.jpg").c_str(), 100, big.pixels.data(), 352, 288), -1);
  std::filesystem::create_directory(dir + "/taken.jpg");
  EXPECT_EQ(e.SaveJpeg((dir + "/taken.jpg").c_str(), 100, big.pixels.data(), 352, 288), -1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // The largest picture is taken.
  EXPECT_EQ(e.SaveJpeg((dir + "/largest.jpg").c_str(), 100, big.pixels.data(), 1920, 1280), 0);
}

// The entropy-coded bytes between SOS and EOI.
Bytes Scan(const Bytes& jpeg) {
  const auto at = SegmentOffsets(jpeg);
  const std::size_t begin = at.back() + 14;
  return Bytes(jpeg.begin() + static_cast<long>(begin), jpeg.end() - 2);
}

TEST(JpegEncoder, EveryFfInTheScanIsStuffed) {
  const Bytes jpeg = Encode(Noise(352, 288, 3), 100);
  const Bytes scan = Scan(jpeg);
  int ffs = 0;
  for (std::size_t i = 0; i < scan.size(); ++i) {
    if (scan[i] != 0xFF) continue;
    ++ffs;
    ASSERT_LT(i + 1, scan.size()) << "FF right before EOI";
    ASSERT_EQ(scan[i + 1], 0x00) << i;
    ++i;
  }
  EXPECT_GT(ffs, 0);
}

// A Huffman decoder of the test's own, from the BITS and values of T.81's
// example tables (Annex K), for the flat picture's few symbols.
class ScanReader {
 public:
  explicit ScanReader(Bytes scan) {
    for (std::size_t i = 0; i < scan.size(); ++i) {
      bytes_.push_back(scan[i]);
      if (scan[i] == 0xFF) ++i;  // the stuffed 00
    }
  }
  int Bit() {
    const int b = (bytes_.at(bit_ / 8) >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return b;
  }
  int Bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Decodes one symbol with a table given as BITS and values.
  int Symbol(const std::vector<int>& bits, const std::vector<int>& values) {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
      code = (code << 1) | Bit();
      const int count = bits[length - 1];
      if (code - first < count) return values.at(index + code - first);
      index += count;
      first = (first + count) << 1;
    }
    ADD_FAILURE() << "no code";
    return -1;
  }
  int Dc(const std::vector<int>& bits) {
    const int category = Symbol(bits, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    if (category == 0) return 0;
    const int v = Bits(category);
    return v < (1 << (category - 1)) ? v - (1 << category) + 1 : v;
  }
  std::size_t BitsLeft() const { return bytes_.size() * 8 - bit_; }

 private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

TEST(JpegEncoder, FlatPictureHasNoDcChangeAndAnEobRightAfterEachDc) {
  const std::vector<int> dc_l = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> dc_c = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  // Only the start of each AC table is needed to tell EOB (00) from the rest.
  const std::vector<int> ac_l = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
  std::vector<int> ac_l_values = {0x01, 0x02, 0x03, 0x00, 0x04, 0x11};
  ac_l_values.resize(162, 0xEE);
  const std::vector<int> ac_c = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
  std::vector<int> ac_c_values = {0x00, 0x01, 0x02};
  ac_c_values.resize(162, 0xEE);

  const Picture grey = Flat(96, 64, 77, 77, 77);  // 6 x 4 MCUs
  ScanReader r(Scan(Encode(grey, 100)));
  int first_dc[3] = {};
  for (int mcu = 0; mcu < 24; ++mcu) {
    for (int block = 0; block < 6; ++block) {
      const int component = block < 4 ? 0 : block - 3;
      const int diff = r.Dc(component == 0 ? dc_l : dc_c);
      const bool first = mcu == 0 && (block == 0 || block >= 4);
      if (first) {
        first_dc[component] = diff;
      } else {
        ASSERT_EQ(diff, 0) << "mcu " << mcu << " block " << block;
      }
      const int eob = component == 0 ? r.Symbol(ac_l, ac_l_values) : r.Symbol(ac_c, ac_c_values);
      ASSERT_EQ(eob, 0x00) << "mcu " << mcu << " block " << block;
    }
  }
  EXPECT_LT(r.BitsLeft(), 8u) << "only the padding is left";
  // The DC of grey 77 at quality 100: 8 (Y - 128).
  EXPECT_EQ(first_dc[0], 8 * (kvplayer::jpeg::LumaOf(77, 77, 77) - 128));
}

double Psnr(const uint8_t* a, const uint8_t* b, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 200;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// The Y, Cb and Cr planes ffmpeg reads from a JPEG file, unconverted.
Bytes DecodedPlanes(const std::string& path) {
  const std::string out = path + ".yuv";
  EXPECT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt",
                        "yuvj420p", out}),
            0);
  return ReadFileBytes(out);
}

std::string DjpegSize(const std::string& path) {
  std::string out;
  RunCommand({"sh", "-c", "djpeg -pnm '" + path + "' | head -c 20"}, &out);
  std::istringstream in(out);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  return std::to_string(w) + " " + std::to_string(h);
}

std::string IdentifySize(const std::string& path) {
  std::string out;
  RunCommand({"identify", "-format", "%w %h", path}, &out);
  return out;
}

struct Quality100Case {
  const char* name;
  Picture (*make)();
};

TEST(JpegEncoder, DecodersReadEveryPlaneCloseToTheEncodersOwn) {
  const Quality100Case cases[] = {
      {"pattern", [] { return Drawn("testsrc", 352, 288); }},
      {"fractal", [] { return Drawn("mandelbrot", 704, 576); }},
      {"noise", [] { return Noise(640, 480, 11); }},
      {"noise_largest", [] { return Noise(1920, 1280, 12); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = c.make();
    const std::string path = Save(p, 100, c.name);
    const std::string size = std::to_string(p.width) + " " + std::to_string(p.height);
    EXPECT_EQ(IdentifySize(path), size);
    EXPECT_EQ(DjpegSize(path), size);
    const Bytes decoded = DecodedPlanes(path);
    const auto w = static_cast<std::size_t>(p.width), h = static_cast<std::size_t>(p.height);
    ASSERT_EQ(decoded.size(), w * h * 3 / 2);
    const auto planes = kvplayer::jpeg::BuildPlanes(p.pixels.data(), p.width, p.height);
    Bytes cb, cr;
    for (std::size_t r = 0; r < h / 2; ++r)
      for (std::size_t x = 0; x < w; x += 2) {
        cr.push_back(planes.chroma[r * w + x]);
        cb.push_back(planes.chroma[r * w + x + 1]);
      }
    EXPECT_GE(Psnr(decoded.data(), planes.y.data(), w * h), 45.0);
    EXPECT_GE(Psnr(decoded.data() + w * h, cb.data(), cb.size()), 45.0);
    EXPECT_GE(Psnr(decoded.data() + w * h + cb.size(), cr.data(), cr.size()), 45.0);
  }
}

TEST(JpegEncoder, BlackAndWholeWhiteStayBlackAndWhite) {
  for (const auto& [level, low, high] : {std::tuple{0, 0, 2}, std::tuple{255, 253, 255}}) {
    SCOPED_TRACE(level);
    const auto v = static_cast<uint8_t>(level);
    const std::string path = Save(Flat(64, 48, v, v, v), 100, "flat" + std::to_string(level));
    const std::string out = path + ".rgb";
    ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", out}),
              0);
    const Bytes rgb = ReadFileBytes(out);
    ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
    for (const uint8_t c : rgb) {
      ASSERT_GE(c, low);
      ASSERT_LE(c, high);
    }
  }
}

}  // namespace
