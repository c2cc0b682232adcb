// Colour conversion, the decoder wrapper's luma settings, the display's
// marked area and the on-screen text, each on small pictures made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "viruzudo/bitmap_fonts.h"
#include "viruzudo/colour_conversion.h"
#include "viruzudo/osd_text.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/video_decoder.h"
#include "viruzudo/video_display.h"

namespace viruzudo {
namespace {

// A picture of one colour, w x h, planes tight.
struct Flat {
  std::vector<uint8_t> y, u, v;
  PlanarPicture p;
  Flat(int w, int h, uint8_t Y, uint8_t U, uint8_t V)
      : y(std::size_t(w) * h, Y), u(std::size_t((w + 1) / 2) * ((h + 1) / 2), U), v(u.size(), V) {
    p = {y.data(), u.data(), v.data(), w, (w + 1) / 2, w, h};
  }
};

struct ColourCase {
  uint8_t y, u, v;
  uint8_t r, g, b;
};

TEST(ColourConversion, TableEdgeCases) {
  const ColourCase cases[] = {
      {16, 128, 128, 0, 0, 0},          // black
      {235, 128, 128, 255, 255, 255},   // white, thanks to rounding
      {0, 128, 128, 0, 0, 0},           // clipped below
      {255, 128, 128, 255, 255, 255},   // clipped above
      {255, 128, 255, 255, 175, 255},   // red clipped at 255
  };
  for (const auto& c : cases) {
    const Rgb got = YuvToRgb(c.y, c.u, c.v);
    EXPECT_EQ(got.r, c.r) << int(c.y) << " " << int(c.u) << " " << int(c.v);
    EXPECT_EQ(got.g, c.g);
    EXPECT_EQ(got.b, c.b);
  }
  // Every sum stays inside the clipping table.
  for (int y = 0; y < 256; y += 5)
    for (int u = 0; u < 256; u += 5)
      for (int v = 0; v < 256; v += 5) YuvToRgb(uint8_t(y), uint8_t(u), uint8_t(v));
}

TEST(ColourConversion, RowOrderAndForms) {
  // 2 x 2: a dark top row, a light bottom row.
  std::vector<uint8_t> y = {16, 16, 235, 235}, u = {128}, v = {128};
  const PlanarPicture p{y.data(), u.data(), v.data(), 2, 1, 2, 2};
  uint8_t bgr[12];
  Yuv420ToRgb24(p, bgr, 6, RowOrder::kBottomUp);
  EXPECT_EQ(bgr[0], 255) << "the first picture row becomes the last destination row";
  EXPECT_EQ(bgr[6], 0);
  Yuv420ToRgb24(p, bgr, 6, RowOrder::kTopDown);
  EXPECT_EQ(bgr[0], 0);
  EXPECT_EQ(bgr[6], 255);

  uint16_t px[4];
  Yuv420ToRgb565(p, px, 2);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[2], 0xFFFF);
  uint8_t back[3];
  Unpack565(0xFFFF, back);
  EXPECT_EQ(back[0], 248);
  EXPECT_EQ(back[1], 252);
  EXPECT_EQ(back[2], 248);

  uint8_t yuy2[8];
  PackYuy2(p, yuy2, 4);
  const uint8_t expected[8] = {16, 128, 16, 128, 235, 128, 235, 128};
  EXPECT_EQ(std::memcmp(yuy2, expected, 8), 0);
}

// Odd sizes write exactly their own pixels (AddressSanitizer watches the ends).
TEST(ColourConversion, OddSizesStayInsideTheirBuffers) {
  for (const auto& [w, h] : {std::pair{3, 3}, std::pair{350, 1}, std::pair{351, 5}, std::pair{1, 1}}) {
    Flat f(w, h, 100, 90, 200);
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    Yuv420ToRgb24(f.p, rgb.data(), w * 3, RowOrder::kBottomUp);
    std::vector<uint16_t> p565(std::size_t(w) * h);
    Yuv420ToRgb565(f.p, p565.data(), w);
    std::vector<uint8_t> yuy2(std::size_t(2 * (w + (w & 1))) * h);
    PackYuy2(f.p, yuy2.data(), 2 * (w + (w & 1)));
    const Rgb c = YuvToRgb(100, 90, 200);
    EXPECT_EQ(rgb.back(), c.r);
    EXPECT_EQ(yuy2[yuy2.size() - 4], 100);
  }
}

struct LumaCase {
  int brightness, contrast, in, out;
};

TEST(VideoDecoder, BrightnessAndContrast) {
  const LumaCase cases[] = {
      {20, 10, 255, 102}, {80, 10, 0, 153}, {80, 10, 255, 255}, {50, 20, 126, 235},
      {50, 20, 16, 16},   {50, 2, 235, 59}, {50, 10, 77, 77},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AdjustedLuma(c.in, c.brightness, c.contrast), c.out) << c.brightness << " " << c.contrast << " " << c.in;
  auto d = CreateVideoDecoder(1, VideoDecoder::kCodecH264, 255, 255, 4);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->SetBrightness(19));
  EXPECT_FALSE(d->SetBrightness(81));
  EXPECT_TRUE(d->SetBrightness(80));
  EXPECT_FALSE(d->SetContrast(1));
  EXPECT_FALSE(d->SetContrast(29));
  EXPECT_EQ(d->brightness(), 80);
  EXPECT_EQ(d->contrast(), 10);
  EXPECT_EQ(CreateVideoDecoder(1, 2, 255, 255, 4), nullptr) << "only H.264";
  EXPECT_EQ(DecodeVideo(nullptr, nullptr, 0, nullptr, nullptr), nullptr);
  // Garbage and a flush with nothing held give no picture.
  const uint8_t junk[] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5};
  EXPECT_EQ(DecodeVideo(d.get(), junk, sizeof(junk), nullptr, nullptr), nullptr);
  EXPECT_EQ(DecodeVideo(d.get(), nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(d->Picture(), nullptr);
}

TEST(VideoDisplay, MarkedAreaCellsAndClipping) {
  VideoDisplay d;
  ASSERT_EQ(d.SetPictureSize(nullptr, 400, 300), VideoDisplay::kGdi) << "a window without a sink";
  d.SetMarkedArea(1, 3, 1, 2);
  EXPECT_EQ(d.marked_area().left, 12);
  EXPECT_EQ(d.marked_area().bottom, 24);
  ASSERT_EQ(d.SetPictureSize(nullptr, 401, 300), VideoDisplay::kGdi);
  d.SetMarkedArea(1, 3, 1, 2);
  EXPECT_EQ(d.marked_area().left, 24);
  d.SetMarkedArea(0, 100, 20, 100);
  EXPECT_EQ(d.marked_area().right, 400);
  EXPECT_EQ(d.marked_area().top, 299);
  EXPECT_EQ(d.marked_area().bottom, 299);
  EXPECT_EQ(d.SetPictureSize(nullptr, 5000, 300), -1);
  EXPECT_TRUE(d.SetPictureAdjust(1, 2, 3));
}

// A sink that takes planar pictures gets the decoder's planes themselves; a
// marked area is drawn into a copy, and a draw callback gets packed YUY2.
TEST(VideoDisplay, PlanarSinkGetsThePlanesAndPackedPixelsOnlyForADrawCallback) {
  using platform::display::PixelFormat;
  auto sink = std::make_shared<platform::display::MemorySink>(
      platform::display::kTakesYuy2 | platform::display::kTakesYuv420, 1);
  const uint8_t* seen_y = nullptr;
  PixelFormat seen = PixelFormat::kBgr24BottomUp;
  sink->SetObserver([&](const platform::display::Picture& p) { seen_y = p.y, seen = p.format; });
  void* window = platform::display::SinkRegistry::Get().Register(sink);
  Flat flat(64, 48, 50, 60, 70);
  {
    VideoDisplay d;
    ASSERT_EQ(d.SetPictureSize(window, 64, 48), VideoDisplay::kYuy2);
    d.Present(flat.p);
    EXPECT_EQ(seen, PixelFormat::kYuv420);
    EXPECT_EQ(seen_y, flat.y.data()) << "the planes are handed on without a copy";

    d.SetMarkedArea(1, 2, 1, 2);  // pixels 12..23 both ways
    d.Present(flat.p);
    EXPECT_NE(seen_y, flat.y.data());
    const auto shown = sink->Recent().back().planes;
    EXPECT_EQ(shown[12 * 64 + 12], 0x80);
    EXPECT_EQ(shown[11 * 64 + 12], 50);
    EXPECT_EQ(shown[64 * 48 + 6 * 32 + 6], 0xF0) << "U under the area";
    EXPECT_EQ(shown[64 * 48 + 24 * 32 + 6 * 32 + 6], 0xF0) << "V under the area";
    EXPECT_EQ(shown[64 * 48 + 5 * 32 + 6], 60);
    EXPECT_EQ(flat.y[12 * 64 + 12], 50) << "the decoded picture stays as it was";

    int drawn = 0;
    d.SetDrawCallback(&drawn, [](void*, void* context, void* user) {
      const auto* p = static_cast<const QZ_DVR_MEDIA_PICTURE_S*>(context);
      if (p->format == QZ_MEDIA_PIXEL_YUY2 && p->pixels) ++*static_cast<int*>(user);
    }, &drawn);
    d.Present(flat.p);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(seen, PixelFormat::kYuy2);
    const auto packed = sink->Recent().back().pixels;
    ASSERT_EQ(packed.size(), 64u * 48 * 2);
    EXPECT_EQ(packed[0], 50);
    EXPECT_EQ(packed[1], 60);
    EXPECT_EQ(packed[3], 70);
  }
  platform::display::SinkRegistry::Get().Unregister(window);
}

// A picture presented again with nothing changed is handed to the sink as it
// was, marked repeated, without converting it again: the planes changed
// behind the display's back here do not show. Anything the picture is drawn
// with, a new picture or a new size gives a freshly converted one.
TEST(VideoDisplay, PictureShownAgainUnchangedIsNotConvertedAgain) {
  struct Case {
    const char* what;
    unsigned caps;
    bool text;  // planar sinks: text drawn into a copy of the planes
    std::function<void(VideoDisplay&, Flat&)> change;  // null: nothing changes
  };
  const unsigned yuy2 = platform::display::kTakesYuy2, planar = yuy2 | platform::display::kTakesYuv420;
  const unsigned char text[] = "CAM 01";
  const Case cases[] = {
      {"YUY2, nothing changed", yuy2, false, nullptr},
      {"planar with text, nothing changed", planar, true, nullptr},
      {"planar, nothing changed", planar, false, nullptr},
      {"marked area", yuy2, false, [](VideoDisplay& d, Flat&) { d.SetMarkedArea(0, 1, 0, 1); }},
      {"on-screen text", planar, true,
       [&](VideoDisplay& d, Flat&) { d.SetOsdText(1, text, 1, 0); }},
      {"show-info flag", yuy2, false, [](VideoDisplay& d, Flat&) { d.SetShowInfo(1); }},
      {"draw callback", yuy2, false,
       [](VideoDisplay& d, Flat&) { d.SetDrawCallback(nullptr, [](void*, void*, void*) {}, nullptr); }},
      {"new size", yuy2, false, [](VideoDisplay& d, Flat&) { d.SetPictureSize(d.window(), 64, 48); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sink = std::make_shared<platform::display::MemorySink>(c.caps, 1);
    void* window = platform::display::SinkRegistry::Get().Register(sink);
    Flat flat(64, 48, 50, 60, 70);
    {
      VideoDisplay d;
      ASSERT_GE(d.SetPictureSize(window, 64, 48), 0);
      if (c.text) ASSERT_EQ(d.SetOsdText(1, text, 0, 0), kOk);
      d.Present(flat.p);
      const auto first = sink->Recent().back();
      // Decoded into the same buffer, but nobody says so: not looked at
      // again unless something else changed.
      std::fill(flat.y.begin(), flat.y.end(), uint8_t{200});
      if (c.change) c.change(d, flat);
      d.Present(flat.p, /*again=*/true);
      ASSERT_EQ(sink->count(), 2);
      const auto second = sink->Recent().back();
      if (!c.change) {
        EXPECT_EQ(sink->repeats(), 1);
        // The packed pixels, or the planes the text was drawn into, as they
        // were (without text the planes are the decoder's own, unchanged by
        // the caller's word).
        if (c.caps == yuy2) EXPECT_EQ(second.pixels, first.pixels) << "not packed again";
        if (c.text) EXPECT_EQ(second.planes, first.planes) << "not drawn again";
      } else {
        EXPECT_EQ(sink->repeats(), 0);
        const std::size_t luma_at = c.caps == yuy2 ? 2 * (40 * 64 + 40) : 40 * 64 + 40;
        const auto& shown = c.caps == yuy2 ? second.pixels : second.planes;
        ASSERT_GT(shown.size(), luma_at);
        EXPECT_EQ(shown[luma_at], 200) << "converted from the planes again";
      }
      // A picture decoded since is always converted.
      std::fill(flat.y.begin(), flat.y.end(), uint8_t{90});
      const int repeats = sink->repeats();
      d.Present(flat.p);
      EXPECT_EQ(sink->repeats(), repeats);
      const auto third = sink->Recent().back();
      EXPECT_EQ((c.caps == yuy2 ? third.pixels : third.planes)[c.caps == yuy2 ? 2 * (40 * 64 + 40) : 40 * 64 + 40],
                90);
    }
    platform::display::SinkRegistry::Get().Unregister(window);
  }
}

// The display's owner hears of every change a picture shown again would show,
// and of its sink wanting the picture again, until the display lets the
// window go.
TEST(VideoDisplay, TellsItsOwnerWhenAPictureShownAgainWouldDiffer) {
  auto sink = std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 0);
  auto& registry = platform::display::SinkRegistry::Get();
  void* window = registry.Register(sink);
  std::atomic<int> woken{0};
  {
    VideoDisplay d;
    d.SetWakeListener([&] { ++woken; });
    EXPECT_FALSE(registry.WantPictureAgain(window)) << "nobody presents to it yet";
    ASSERT_GE(d.SetPictureSize(window, 64, 48), 0);
    const unsigned char text[] = "A";
    d.SetMarkedArea(0, 1, 0, 1);
    d.SetOsdText(1, text, 0, 0);
    d.SetShowInfo(1);
    d.SetDrawCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(woken, 4);
    EXPECT_TRUE(registry.WantPictureAgain(window));
    EXPECT_EQ(woken, 5);
    d.Reset();
    EXPECT_FALSE(registry.WantPictureAgain(window));
    ASSERT_GE(d.SetPictureSize(window, 64, 48), 0);
  }
  EXPECT_FALSE(registry.WantPictureAgain(window)) << "the display is gone";
  EXPECT_EQ(woken, 5);
  registry.Unregister(window);
}

TEST(OsdText, RecordsAndRefusals) {
  OsdText t;
  const unsigned char a_and_hanzi[] = "A\xB0\xA1";
  ASSERT_EQ(t.Set(1, a_and_hanzi, 0, 0), kOk);
  const OsdState s = t.Get();
  ASSERT_EQ(s.glyphs.size(), 2u);
  EXPECT_EQ(s.glyphs[0].kind, GlyphRecord::kAscii);
  EXPECT_EQ(s.glyphs[0].offset, 1040);
  EXPECT_EQ(s.glyphs[1].kind, GlyphRecord::kHanzi);
  EXPECT_EQ(s.glyphs[1].offset, 45120);
  EXPECT_EQ(std::memcmp(s.glyphs[1].bitmap, kHanziFontData + 45120, 32), 0);
  int bits = 0;
  for (uint8_t b : s.glyphs[1].bitmap) bits += __builtin_popcount(b);
  EXPECT_GT(bits, 20) << "the font holds a glyph for the pair";

  const std::string fifty_one(51, 'x');
  const auto* text = reinterpret_cast<const unsigned char*>(fifty_one.c_str());
  EXPECT_EQ(t.Set(1, text, 0, 0), kBadArgument);
  EXPECT_EQ(t.Set(1, a_and_hanzi, 0, 256), kBadArgument);
  EXPECT_EQ(t.Set(1, a_and_hanzi, 4, 0), kBadArgument);
  EXPECT_EQ(t.Set(1, nullptr, 0, 0), kBadArgument);
  EXPECT_EQ(t.Get().glyphs.size(), 2u) << "a refused call changes nothing";
  EXPECT_EQ(t.Set(0, nullptr, 0, 0), kOk);
  EXPECT_FALSE(t.Get().enabled);
}

TEST(OsdText, InvalidDoubleByteCodesDrawPlaceholders) {
  struct Case {
    const char* text;
    std::vector<int> kinds;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"\xF8\xA1", {GlyphRecord::kPlaceholder}, {16}},                           // lead byte beyond the table
      {"\xB0", {GlyphRecord::kPlaceholder}, {8}},                                // lead byte at the end
      {"\xB0\x41", {GlyphRecord::kPlaceholder, GlyphRecord::kAscii}, {8, 8}},   // no second byte
      {"\xFF\xFF", {GlyphRecord::kPlaceholder, GlyphRecord::kPlaceholder}, {8, 8}},
      {"\xF7\xFE", {GlyphRecord::kHanzi}, {16}},                                 // the last pair of the table
  };
  for (const auto& c : cases) {
    const auto glyphs =
        OsdText::Parse(reinterpret_cast<const unsigned char*>(c.text), static_cast<int>(std::strlen(c.text)));
    ASSERT_EQ(glyphs.size(), c.kinds.size()) << c.text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      EXPECT_EQ(glyphs[i].kind, c.kinds[i]);
      EXPECT_EQ(glyphs[i].width, c.widths[i]);
      if (glyphs[i].kind == GlyphRecord::kHanzi) {
        EXPECT_LT(glyphs[i].offset + 32, int(kHanziFontBytes) + 1);
      }
    }
  }
}

TEST(OsdText, Origins) {
  OsdState s;
  s.enabled = true;
  s.length = 10;
  s.glyphs.resize(1);  // 8 pixels wide
  const std::pair<int, std::pair<int, int>> cases[] = {
      {0, {5, 5}}, {1, {704 - 26, 5}}, {2, {5, 576 / 2 - 20}}, {3, {704 - 26, 576 / 2 - 20}}};
  for (const auto& [mode, at] : cases) {
    s.position_mode = mode;
    EXPECT_EQ(OsdText::Origin(s, 704, 576), at) << mode;
  }
  s.glyphs.resize(10);  // 80 pixels: would run past the right edge
  s.position_mode = 1;
  EXPECT_EQ(OsdText::Origin(s, 704, 576).first, 704 - 5 - 80);
}

}  // namespace
}  // namespace viruzudo
