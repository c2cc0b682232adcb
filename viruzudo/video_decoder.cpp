/*
 * Decodes H.264 units into planar pictures, with brightness and contrast applied to the luma
 * plane. Decode gets a picture from DecodeUnit, stores it in picture_ and lets AdjustLuma replace
 * its luma; CallDecodedPictureCallback, a separate step, packs that stored picture and hands it to
 * the registered callback. The free functions at the end accept a null decoder, and those that
 * create or decode turn exceptions into null.
 */
#include "viruzudo/video_decoder.h"

#include <algorithm>
#include <cstring>

#include "h264dec/qz264dec.h"
#include "viruzudo/colour_conversion.h"

namespace viruzudo {
namespace {

constexpr int kBrightnessLow = 20, kBrightnessHigh = 80;
constexpr int kContrastLow = 2, kContrastHigh = 28;
constexpr int kPictureKind = 3;

// Creation parameters by play mode: largest picture in macroblocks, and
// reference frames.
Qz264DecParams ParamsFor(int mode) {
  Qz264DecParams p;
  switch (mode) {
    // A macroblock is 16 by 16 pixels, so 45 by 36 allows pictures up to 720x576.
    case 0: p.width_in_macroblocks = 45, p.height_in_macroblocks = 36, p.reference_frames = 2; break;
    case 1: p.width_in_macroblocks = 23, p.height_in_macroblocks = 18, p.reference_frames = 2; break;
    case 2: p.width_in_macroblocks = 40, p.height_in_macroblocks = 30, p.reference_frames = 2; break;
    case 3: p.width_in_macroblocks = 120, p.height_in_macroblocks = 75, p.reference_frames = 2; break;
    // Any other mode gets the size of mode 3 with a single reference frame.
    default: p.width_in_macroblocks = 120, p.height_in_macroblocks = 75, p.reference_frames = 1; break;
  }
  return p;
}

}  // namespace

// Brightness comes first and contrast works on its result. Below 50 luma is scaled towards 0
// (brightness 20 turns 200 into 80), above 50 it moves towards 255 (brightness 80 turns 155 into
// 215). Contrast stretches the distance from 16: contrast 20 turns 66 into 116, while contrast 28
// turns 0 into -28, which is clamped to 0. At the start contrast the clamp is skipped too, so luma
// above 235 survives.
uint8_t AdjustedLuma(int y, int brightness, int contrast) {
  if (brightness != VideoDecoder::kStartBrightness)
    y = brightness < 50 ? brightness * y / 50 : y + (brightness - 50) * (255 - y) / 50;
  if (contrast != VideoDecoder::kStartContrast) y = std::clamp(contrast * (y - 16) / 10 + 16, 0, 235);
  return static_cast<uint8_t>(y);
}

const PlanarPicture* VideoDecoder::Decode(const uint8_t* data, int length, int* width, int* height) {
  {
    std::lock_guard<std::mutex> lock(picture_lock_);
    // Decoding into locals leaves picture_ and number_ untouched when the unit yields no picture.
    PlanarPicture raw;
    int number = 0;
    if (!DecodeUnit(data, length, &raw, &number)) return nullptr;
    picture_ = raw;
    number_ = number;
    // Has to follow the assignment of picture_, which would otherwise put the unadjusted luma
    // back.
    AdjustLuma(raw);
  }
  if (width) *width = picture_.width;
  if (height) *height = picture_.height;
  return &picture_;
}

void VideoDecoder::AdjustLuma(const PlanarPicture& raw) {
  // Each setting is read once, so a change from another thread cannot split one picture between
  // two values.
  const int b = brightness_.load(), c = contrast_.load();
  if (b == kStartBrightness && c == kStartContrast) return;
  // The table is rebuilt only after a change: 256 calculations then, and one lookup per pixel.
  if (b != mapped_brightness_ || c != mapped_contrast_) {
    for (int y = 0; y < 256; ++y) luma_map_[y] = AdjustedLuma(y, b, c);
    mapped_brightness_ = b, mapped_contrast_ = c;
  }
  luma_.resize(static_cast<std::size_t>(raw.width) * static_cast<std::size_t>(raw.height));
  for (int row = 0; row < raw.height; ++row) {
    // Input rows are a stride apart, output rows exactly a width: with width 704 and stride 768,
    // row 2 is read at 1536 and written at 1408.
    const uint8_t* in = raw.y + static_cast<std::ptrdiff_t>(row) * raw.y_stride;
    uint8_t* out = luma_.data() + static_cast<std::ptrdiff_t>(row) * raw.width;
    for (int x = 0; x < raw.width; ++x) out[x] = luma_map_[in[x]];
  }
  picture_.y = luma_.data();
  picture_.y_stride = raw.width;
}

// A value outside 20 to 80 is refused, not clamped, and the old one stays. An accepted value shows
// from the next decoded picture on.
bool VideoDecoder::SetBrightness(int value) {
  if (value < kBrightnessLow || value > kBrightnessHigh) return false;
  brightness_ = value;
  return true;
}

bool VideoDecoder::SetContrast(int value) {
  if (value < kContrastLow || value > kContrastHigh) return false;
  contrast_ = value;
  return true;
}

void VideoDecoder::SetDecodedPictureCallback(void* handle, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                                             void* user) {
  // The four values change together, so a call never pairs a new callback with an old user
  // pointer. A null callback turns the calls off.
  std::lock_guard<std::mutex> lock(callback_lock_);
  callback_handle_ = handle;
  callback_channel_ = channel;
  callback_ = callback;
  callback_user_ = user;
}

void VideoDecoder::CallDecodedPictureCallback() {
  std::unique_lock<std::mutex> lock(callback_lock_);
  QZ_DVR_MEDIA_DEC_CALLBACK callback = callback_;
  void* handle = callback_handle_;
  void* user = callback_user_;
  const int channel = callback_channel_;
  // Released before the call, so the callback may register another one without deadlock. A call
  // already past this point still uses the old registration.
  lock.unlock();
  if (!callback || picture_.empty()) return;
  // The planes one after the other, each row exactly as wide as the picture.
  const PlanarPicture& p = picture_;
  const std::size_t luma = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  const std::size_t chroma =
      static_cast<std::size_t>(p.chroma_width()) * static_cast<std::size_t>(p.chroma_height());
  // For 352x288 luma with 176x144 chroma planes this is 101376 + 2 * 25344 = 152064 bytes.
  callback_copy_.resize(luma + 2 * chroma);
  uint8_t* out = callback_copy_.data();
  // The lambda advances the shared out pointer, so the order of the three calls fixes the layout:
  // y, u, v.
  auto copy_plane = [&out](const uint8_t* plane, int stride, int w, int h) {
    for (int row = 0; row < h; ++row, out += w)
      std::memcpy(out, plane + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(w));
  };
  copy_plane(p.y, p.y_stride, p.width, p.height);
  copy_plane(p.u, p.uv_stride, p.chroma_width(), p.chroma_height());
  copy_plane(p.v, p.uv_stride, p.chroma_width(), p.chroma_height());
  const QZ_DVR_MEDIA_PICTURE_INFO_S info{p.width, p.height, number_, kPictureKind};
  // The next call overwrites callback_copy_, so a receiver that needs the picture longer has to
  // copy it.
  callback(handle, channel, callback_copy_.data(), static_cast<int>(callback_copy_.size()), &info, 0, user);
}

H264Decoder::~H264Decoder() {
  if (outside_) Qz264DecDestroy(outside_);
}

// Only mode selects the decoder's parameters; the three unnamed values are ignored. Opening again
// destroys the previous decoder first, and after a failure outside_ is null, which makes
// DecodeUnit return false.
bool H264Decoder::Open(int mode, int, int, int, int d) {
  KeepOpenValue(d);
  if (outside_) {
    Qz264DecDestroy(outside_);
    outside_ = nullptr;
  }
  const Qz264DecParams params = ParamsFor(mode);
  outside_ = Qz264DecCreate(&params);
  return outside_ != nullptr;
}

bool H264Decoder::DecodeUnit(const uint8_t* data, int length, PlanarPicture* raw, int* number) {
  if (!outside_) return false;
  Qz264DecPicture picture;
  // Zero length is not refused but passed on with the last argument set to 1. A non-zero result
  // and an empty picture both end as false.
  if (Qz264DecAU(outside_, data, length, 0, 0, &picture, length == 0 ? 1 : 0) != 0) return false;
  raw->y = picture.y;
  raw->u = picture.u;
  raw->v = picture.v;
  raw->y_stride = picture.luma_stride;
  raw->uv_stride = picture.chroma_stride;
  raw->width = picture.width;
  raw->height = picture.height;
  *number = picture.number;
  return !raw->empty();
}

std::unique_ptr<VideoDecoder> CreateVideoDecoder(int mode, int codec, int a, int b, int c) {
  if (codec != VideoDecoder::kCodecH264) return nullptr;
  try {
    auto decoder = std::make_unique<H264Decoder>();
    // When opening fails, the unique_ptr destroys the decoder, so callers get an opened one or
    // null.
    if (!decoder->Open(mode, a, b, c, 1)) return nullptr;
    return decoder;
  } catch (...) {
    return nullptr;
  }
}

const PlanarPicture* DecodeVideo(VideoDecoder* decoder, const uint8_t* data, int length, int* width, int* height) {
  if (!decoder) return nullptr;
  try {
    return decoder->Decode(data, length, width, height);
  } catch (...) {
    return nullptr;
  }
}

void SetDecodedPictureCallback(VideoDecoder* decoder, void* handle, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                               void* user) {
  if (decoder) decoder->SetDecodedPictureCallback(handle, channel, callback, user);
}

// False means either no decoder or a refused value; the caller cannot tell which.
bool SetDecoderBrightness(VideoDecoder* decoder, int value) { return decoder && decoder->SetBrightness(value); }

bool SetDecoderContrast(VideoDecoder* decoder, int value) { return decoder && decoder->SetContrast(value); }

}  // namespace viruzudo
