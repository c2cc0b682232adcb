/*
 * Turns decoded planes into a pixel form the window's sink accepts and hands them over.
 * SetPictureSize fixes the form and stride for one size, and Present ignores pictures of another
 * size. Packed pictures are converted into surface_, then get the marked area, the text and the
 * draw callback in that order, as far as the mode has them; planar ones go straight through or by
 * way of a copy. The last picture handed over is remembered with the change count it was drawn
 * under, which decides whether a repeat can reuse it. The surface classes let one text routine
 * write four pixel layouts.
 */
#include "viruzudo/video_display.h"

#include <algorithm>
#include <cstring>

#include "display/sink_registry.h"
#include "viruzudo/colour_conversion.h"
#include "viruzudo/video_sink_picture.h"

namespace viruzudo {
namespace {

using platform::display::PixelFormat;
using platform::display::SinkRegistry;

// Low byte first in memory: 0x80 is the luma, 0xF0 the chroma byte beside it, so U and V both
// become 240 across the area.
constexpr uint16_t kMarkedYuy2 = 0xF080;  // the marked area's value on the YUY2 surface
// A width of exactly 400 still counts as narrow: 352 and 400 use 12-pixel cells, 401 uses 24.
constexpr int kNarrowCell = 12, kWideCell = 24, kNarrowPictureWidth = 400;

PixelFormat FormatOf(int mode) {
  switch (mode) {
    case VideoDisplay::kYuy2: return PixelFormat::kYuy2;
    case VideoDisplay::kRgb565: return PixelFormat::kRgb565;
    default: return PixelFormat::kBgr24BottomUp;
  }
}

// Text pixels on each of the three pixel forms.
class Yuy2Surface : public TextSurface {
 public:
  Yuy2Surface(uint8_t* p, std::ptrdiff_t s, int w, int h) : p_(p), s_(s), w_(w), h_(h) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  int Luma(int x, int y) const override { return p_[y * s_ + 2 * x]; }
  void Put(int x, int y, bool light) override {
    uint8_t* px = p_ + y * s_ + 2 * x;
    px[0] = static_cast<uint8_t>(light ? OsdText::kLightLuma : OsdText::kDarkLuma);
    // This byte is U in even columns and V in odd ones, so one text pixel neutralises only half of
    // the chroma its pair shares.
    px[1] = 0x80;
  }

 private:
  uint8_t* p_;
  std::ptrdiff_t s_;
  int w_, h_;
};

class Rgb565Surface : public TextSurface {
 public:
  Rgb565Surface(uint8_t* p, std::ptrdiff_t s, int w, int h) : p_(p), s_(s), w_(w), h_(h) {
    // Neutral chroma (128) makes both text colours grey. They are packed once here because Put
    // runs for each text pixel.
    const Rgb l = YuvToRgb(OsdText::kLightLuma, 128, 128), d = YuvToRgb(OsdText::kDarkLuma, 128, 128);
    light_ = Pack(l), dark_ = Pack(d);
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  int Luma(int x, int y) const override {
    uint8_t bgr[3];
    Unpack565(Pixel(x, y), bgr);
    // The weights add up to 256, so the shift by 8 keeps the 0 to 255 range: white gives 255
    // again.
    return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8;
  }
  void Put(int x, int y, bool light) override {
    const uint16_t v = light ? light_ : dark_;
    std::memcpy(p_ + y * s_ + 2 * x, &v, 2);
  }

 private:
  static uint16_t Pack(Rgb c) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue; 255 in all three packs to 0xFFFF.
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
  }
  uint16_t Pixel(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, p_ + y * s_ + 2 * x, 2);
    return v;
  }
  uint8_t* p_;
  std::ptrdiff_t s_;
  int w_, h_;
  uint16_t light_, dark_;
};

class Bgr24Surface : public TextSurface {
 public:
  Bgr24Surface(uint8_t* p, std::ptrdiff_t s, int w, int h) : p_(p), s_(s), w_(w), h_(h) {
    light_ = YuvToRgb(OsdText::kLightLuma, 128, 128), dark_ = YuvToRgb(OsdText::kDarkLuma, 128, 128);
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  int Luma(int x, int y) const override {
    const uint8_t* px = At(x, y);
    return (29 * px[0] + 150 * px[1] + 77 * px[2]) >> 8;
  }
  void Put(int x, int y, bool light) override {
    const Rgb c = light ? light_ : dark_;
    uint8_t* px = At(x, y);
    px[0] = c.b, px[1] = c.g, px[2] = c.r;
  }

 private:
  // Rows are bottom-up in memory.
  uint8_t* At(int x, int y) const { return p_ + (h_ - 1 - y) * s_ + 3 * x; }
  uint8_t* p_;
  std::ptrdiff_t s_;
  int w_, h_;
  Rgb light_, dark_;
};

// Text pixels on tight 4:2:0 planes: a text pixel's luma, and the chroma
// sample its YUY2 byte would have held (U for even columns, V for odd ones)
// made neutral.
class Yuv420Surface : public TextSurface {
 public:
  Yuv420Surface(uint8_t* y, uint8_t* u, uint8_t* v, int w, int h) : y_(y), u_(u), v_(v), w_(w), h_(h) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  int Luma(int x, int y) const override { return y_[y * w_ + x]; }
  void Put(int x, int y, bool light) override {
    y_[y * w_ + x] = static_cast<uint8_t>(light ? OsdText::kLightLuma : OsdText::kDarkLuma);
    uint8_t* chroma = x & 1 ? v_ : u_;
    // Chroma rows are rounded up for odd widths. With a width of 5 a row has 3 samples, so pixel
    // (3, 2) clears V sample 1 * 3 + 1 = 4.
    chroma[(y / 2) * ((w_ + 1) / 2) + x / 2] = 0x80;
  }

 private:
  uint8_t *y_, *u_, *v_;
  int w_, h_;
};

}  // namespace

VideoDisplay::~VideoDisplay() { Reset(); }

// A refused size returns before Reset, so the previous setup stays in use. A window without a sink
// still gets a mode (kGdi) and its sizes, which snapshots and the marked area rely on.
int VideoDisplay::SetPictureSize(QZ_MEDIA_WINDOW window, int width, int height) {
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return -1;
  Reset();
  window_ = window;
  BuildColourTables();
  const auto sink_caps = SinkRegistry::Get().Capabilities(window);
  has_sink_ = sink_caps.has_value();
  const unsigned caps = sink_caps.value_or(0);
  int mode = kGdi;
  if (caps & platform::display::kTakesYuy2) mode = kYuy2;
  else if (caps & platform::display::kTakesRgb565) mode = kRgb565;
  // Planar is an extra on top of mode 2, not a mode of its own: callers still see kYuy2, and
  // stride_ is the YUY2 stride in case packing is needed later.
  planar_ = mode == kYuy2 && (caps & platform::display::kTakesYuv420) != 0;
  stride_ = static_cast<std::ptrdiff_t>(platform::display::RowBytes(FormatOf(mode), width));
  if (has_sink_ && !planar_)
    surface_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height), 0);
  width_ = width;
  height_ = height;
  mode_ = mode;
  // The watch is made only if a wake listener is already set. Its token is kept for Reset, where 0
  // means there is no watch.
  if (has_sink_ && wake_) watch_token_ = SinkRegistry::Get().Watch(window, [this] { wake_(); });
  return mode;
}

// Unwatch and Clear need window_, so they come before it is forgotten. Clear also precedes the
// release of surface_ and planes_, since the sink was given pointers into them; handed_ must end
// false for the same reason.
void VideoDisplay::Reset() {
  if (watch_token_ != 0) SinkRegistry::Get().Unwatch(window_, watch_token_);
  watch_token_ = 0;
  if (window_) SinkRegistry::Get().Clear(window_);
  surface_.clear();
  surface_.shrink_to_fit();
  planes_.clear();
  planes_.shrink_to_fit();
  planar_ = false;
  stride_ = 0;
  width_ = 0;
  height_ = 0;
  window_ = nullptr;
  has_sink_ = false;
  handed_ = false;
}

void VideoDisplay::Present(const PlanarPicture& picture, bool again) {
  // The buffers, stride and text surfaces are all laid out for width_ by height_, so a picture of
  // another size would not fit them.
  if (!window_ || picture.empty() || picture.width != width_ || picture.height != height_) return;
  if (!has_sink_) return;  // a window that names no sink shows nothing
  if (again && PresentRepeat(picture)) return;
  // The buffers behind handed_picture_ may be overwritten from here on, so nothing can be repeated
  // until HandToSink records the new picture.
  handed_ = false;
  const int mode = mode_.load();
  const bool drawn_over = DrawnOver();
  // Read before drawing: a change while drawing is drawn by the next picture.
  const uint64_t changes = changes_.load();
  // With a draw callback installed a planar sink falls through to the YUY2 path, because mode is
  // kYuy2 there too.
  if (planar_ && !drawn_over) return PresentPlanar(picture, changes);
  const std::size_t bytes = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(picture.height);
  // Planar sinks reach this with an empty surface_ the first time they need packed pixels; later
  // pictures reuse the buffer.
  if (surface_.size() != bytes) surface_.assign(bytes, 0);
  uint8_t* pixels = surface_.data();
  switch (mode) {
    case kYuy2: PackYuy2(picture, pixels, stride_); break;
    // The 5-6-5 converter counts its stride in 16-bit pixels, hence the halved byte stride.
    case kRgb565: Yuv420ToRgb565(picture, reinterpret_cast<uint16_t*>(pixels), stride_ / 2); break;
    default: Yuv420ToRgb24(picture, pixels, stride_, RowOrder::kBottomUp); break;
  }
  // PaintMarkedArea writes two bytes per pixel, which would not match the three-byte pixels of
  // kGdi.
  if (mode != kGdi) PaintMarkedArea(pixels, stride_);
  if (show_info_.load() != 1) DrawText(pixels, stride_);

  platform::display::Picture shown;
  shown.format = FormatOf(mode);
  shown.width = picture.width;
  shown.height = picture.height;
  shown.pixels = pixels;
  shown.stride = stride_;
  shown.y = picture.y, shown.u = picture.u, shown.v = picture.v;
  shown.y_stride = picture.y_stride, shown.uv_stride = picture.uv_stride;

  if (mode != kRgb565) {
    // The callback and its arguments are copied under the lock but called without it, so the
    // callback may itself call SetDrawCallback without deadlock.
    std::unique_lock<std::mutex> lock(callback_lock_);
    const auto callback = callback_;
    void* decoder = callback_decoder_;
    void* user = callback_user_;
    lock.unlock();
    if (callback) {
      // The callback gets its own record: what it draws into the pixels is shown, but changes to
      // the record's fields do not reach the sink.
      QZ_DVR_MEDIA_PICTURE_S drawing = ToPublicPicture(shown);
      callback(decoder, &drawing, user);
    }
  }
  HandToSink(shown, picture.y, changes);
}

bool VideoDisplay::PresentRepeat(const PlanarPicture& picture) {
  // The luma pointer only identifies the buffer, not its content, so this test relies on the
  // caller's promise that nothing was decoded since.
  if (!handed_ || handed_from_ != picture.y || handed_changes_ != changes_.load()) return false;
  if (DrawnOver()) return false;  // it may draw something new each time
  platform::display::Picture shown = handed_picture_;
  shown.repeated = true;
  SinkRegistry::Get().Present(window_, shown);
  return true;
}

// `changes` is the count read before drawing. If it was 7 and a setter raised it to 8 meanwhile, 7
// is stored and the next repeat is redrawn. `from` is the decoder's luma plane, since shown.y may
// point into planes_.
void VideoDisplay::HandToSink(const platform::display::Picture& shown, const uint8_t* from, uint64_t changes) {
  SinkRegistry::Get().Present(window_, shown);
  handed_picture_ = shown;
  handed_from_ = from;
  handed_changes_ = changes;
  handed_ = true;
}

void VideoDisplay::PresentPlanar(const PlanarPicture& picture, uint64_t changes) {
  platform::display::Picture shown;
  shown.format = PixelFormat::kYuv420;
  shown.width = picture.width;
  shown.height = picture.height;
  shown.y = picture.y, shown.u = picture.u, shown.v = picture.v;
  shown.y_stride = picture.y_stride, shown.uv_stride = picture.uv_stride;

  const Area area = ClippedMarkedArea();
  const bool text = show_info_.load() != 1 && text_.Shown();
  if (text || !area.empty()) {
    // Drawn into a copy: the decoder's planes stay as decoded for snapshots.
    const int w = picture.width, h = picture.height, cw = picture.chroma_width(), ch = picture.chroma_height();
    // One block holds all three planes: 352 by 288 takes 101376 bytes of luma and twice 25344 of
    // chroma, 152064 in all.
    const std::size_t luma = static_cast<std::size_t>(w) * h, chroma = static_cast<std::size_t>(cw) * ch;
    if (planes_.size() != luma + 2 * chroma) planes_.assign(luma + 2 * chroma, 0);
    uint8_t* y = planes_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    // Copies row by row, dropping the decoder's row padding, because Yuv420Surface expects tight
    // planes.
    auto copy = [](const uint8_t* from, int stride, uint8_t* to, int width, int rows) {
      for (int r = 0; r < rows; ++r)
        std::memcpy(to + static_cast<std::ptrdiff_t>(r) * width, from + static_cast<std::ptrdiff_t>(r) * stride,
                    static_cast<std::size_t>(width));
    };
    copy(picture.y, picture.y_stride, y, w, h);
    copy(picture.u, picture.uv_stride, u, cw, ch);
    copy(picture.v, picture.uv_stride, v, cw, ch);
    for (int r = area.top; r < area.bottom; ++r) {
      std::memset(y + static_cast<std::ptrdiff_t>(r) * w + area.left, kMarkedYuy2 & 0xFF,
                  static_cast<std::size_t>(area.right - area.left));
      uint8_t* const row_u = u + static_cast<std::ptrdiff_t>(r / 2) * cw;
      uint8_t* const row_v = v + static_cast<std::ptrdiff_t>(r / 2) * cw;
      for (int x = area.left; x < area.right; ++x) {
        // Follows the YUY2 byte order so both forms mark alike: column 12 sets U sample 6, column
        // 13 V sample 6. Two luma rows share a chroma row, which is simply written twice.
        uint8_t* const chroma_row = (x & 1) ? row_v : row_u;
        chroma_row[x / 2] = static_cast<uint8_t>(kMarkedYuy2 >> 8);
      }
    }
    if (text) {
      Yuv420Surface surface(y, u, v, w, h);
      OsdText::Draw(text_.Get(), surface);
    }
    shown.y = y, shown.u = u, shown.v = v;
    shown.y_stride = w, shown.uv_stride = cw;
  }
  HandToSink(shown, picture.y, changes);
}

void VideoDisplay::CopyPicture(const PlanarPicture& picture, uint8_t* rgb) const {
  if (picture.empty() || !rgb) return;
  const std::ptrdiff_t row = 3 * static_cast<std::ptrdiff_t>(picture.width);
  // Mode 1 takes the detour through 5-6-5 so the snapshot has the same reduced colours as the
  // display. Text and marked area are not in it, as it starts from the decoded planes.
  if (mode_.load() != kRgb565) {
    Yuv420ToRgb24(picture, rgb, row, RowOrder::kTopDown);
    return;
  }
  std::vector<uint16_t> packed(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  Yuv420ToRgb565(picture, packed.data(), picture.width);
  for (std::size_t i = 0; i < packed.size(); ++i) Unpack565(packed[i], rgb + 3 * i);
}

void VideoDisplay::SetMarkedArea(int x0, int x1, int y0, int y1) {
  const int w = width_.load(), h = height_.load();
  const int cell = w <= kNarrowPictureWidth ? kNarrowCell : kWideCell;
  // Arguments come as x pair then y pair, while Area is left, top, right, bottom. At width 352, x0
  // = 2 and x1 = 5 give columns 24 to 60; at 704 they give 48 to 120.
  Area a{x0 * cell, y0 * cell, x1 * cell, y1 * cell};
  if (w > 9 && h > 9) {
    // An area starting at or beyond an edge collapses to an empty one: with height 288, a top of
    // 300 makes both top and bottom 287.
    if (a.top >= h) a.top = a.bottom = h - 1;
    else if (a.bottom >= h) a.bottom = h - 1;
    if (a.left >= w) a.left = a.right = w - 1;
    else if (a.right >= w) a.right = w - 1;
  }
  {
    std::lock_guard<std::mutex> lock(area_lock_);
    area_ = a;
  }
  // Called after area_lock_ is released, since the wake listener runs inside it and might read the
  // area.
  Changed();
}

VideoDisplay::Area VideoDisplay::marked_area() const {
  std::lock_guard<std::mutex> lock(area_lock_);
  return area_;
}

// The area is stored in pixels of the size known when it was set, so it is clipped again to the
// current size before its coordinates are used to write pixels.
VideoDisplay::Area VideoDisplay::ClippedMarkedArea() const {
  Area a = marked_area();
  a.left = std::max(a.left, 0), a.top = std::max(a.top, 0);
  a.right = std::min(a.right, width_.load()), a.bottom = std::min(a.bottom, height_.load());
  return a;
}

void VideoDisplay::PaintMarkedArea(uint8_t* pixels, std::ptrdiff_t stride) {
  const Area a = ClippedMarkedArea();
  if (a.empty()) return;
  for (int y = a.top; y < a.bottom; ++y) {
    uint8_t* row = pixels + y * stride;
    for (int x = a.left; x < a.right; ++x) {
      if (mode_.load() == kYuy2) {
        row[2 * x] = kMarkedYuy2 & 0xFF;
        row[2 * x + 1] = kMarkedYuy2 >> 8;
      } else {
        // Both bytes 0xFF make a white 5-6-5 pixel.
        row[2 * x] = row[2 * x + 1] = 0xFF;
      }
    }
  }
}

void VideoDisplay::DrawText(uint8_t* pixels, std::ptrdiff_t stride) {
  // One copy of the text state serves the whole drawing, so a text set meanwhile cannot mix with
  // it.
  const OsdState state = text_.Get();
  if (!state.enabled || state.glyphs.empty()) return;
  const int w = width_.load(), h = height_.load();
  switch (mode_.load()) {
    case kYuy2: {
      Yuy2Surface s(pixels, stride, w, h);
      OsdText::Draw(state, s);
      break;
    }
    case kRgb565: {
      Rgb565Surface s(pixels, stride, w, h);
      OsdText::Draw(state, s);
      break;
    }
    default: {
      Bgr24Surface s(pixels, stride, w, h);
      OsdText::Draw(state, s);
      break;
    }
  }
}

void VideoDisplay::SetDrawCallback(void* decoder, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback, void* user) {
  {
    // The three values change together, so Present cannot pair a new callback with the old user
    // pointer. The lock ends before Changed, because a listener calling DrawnOver would need it.
    std::lock_guard<std::mutex> lock(callback_lock_);
    callback_decoder_ = decoder;
    callback_ = callback;
    callback_user_ = user;
  }
  Changed();
}

bool VideoDisplay::DrawnOver() {
  std::lock_guard<std::mutex> lock(callback_lock_);
  return callback_ != nullptr;
}

}  // namespace viruzudo
