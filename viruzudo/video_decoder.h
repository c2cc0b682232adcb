// The channel player's video decoders: an abstract VideoDecoder with one
// implementation, H264Decoder, over the outside H.264 decoder. The wrapper
// keeps the last decoded picture, applies the brightness and contrast
// settings to its luma, gives it packed as YUY2 for the display, and can hand
// every decoded picture to a caller's callback.
//
// Threads: a decoder is used by its channel player's thread; the settings may
// be written from any thread. Another thread that reads the last picture (a
// snapshot) holds picture_lock(), which decoding holds while it replaces the
// picture (never while calling out).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/planar_picture.h"

namespace viruzudo {

class VideoDecoder {
 public:
  static constexpr int kStartBrightness = 50;
  static constexpr int kStartContrast = 10;
  static constexpr int kCodecH264 = 1;

  virtual ~VideoDecoder() = default;

  // Sets the decoder up for a play mode; `d` is kept.
  virtual bool Open(int mode, int a, int b, int c, int d) = 0;
  // Decodes one unit; with no data, answers a picture the decoder still
  // holds. The new picture (luma adjusted), or null when none came out (the
  // previous picture stays). The decoded-picture callback is not called here:
  // the owner calls CallDecodedPictureCallback after each new picture, when
  // it is ready to call out.
  const PlanarPicture* Decode(const uint8_t* data, int length, int* width, int* height);
  void CallDecodedPictureCallback();
  // The last picture: size and planes; null before the first.
  const PlanarPicture* Picture() const { return picture_.empty() ? nullptr : &picture_; }

  bool SetBrightness(int value);
  bool SetContrast(int value);
  int brightness() const { return brightness_.load(); }
  int contrast() const { return contrast_.load(); }
  void SetDecodedPictureCallback(void* handle, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback, void* user);

  std::mutex& picture_lock() { return picture_lock_; }

 protected:
  // The outside decoder's step: one unit in, the raw picture out (false when
  // none).
  virtual bool DecodeUnit(const uint8_t* data, int length, PlanarPicture* raw, int* number) = 0;
  void KeepOpenValue(int d) { open_value_ = d; }

 private:
  void AdjustLuma(const PlanarPicture& raw);

  std::mutex picture_lock_;
  PlanarPicture picture_;            // what Picture() answers
  std::vector<uint8_t> luma_;        // adjusted luma when a setting differs from its start
  uint8_t luma_map_[256] = {};
  int mapped_brightness_ = -1, mapped_contrast_ = -1;
  std::vector<uint8_t> callback_copy_;
  int number_ = 0;  // of the last picture, from the outside decoder

  std::atomic<int> brightness_{kStartBrightness};
  std::atomic<int> contrast_{kStartContrast};
  std::mutex callback_lock_;
  void* callback_handle_ = nullptr;
  int callback_channel_ = -1;
  QZ_DVR_MEDIA_DEC_CALLBACK callback_ = nullptr;
  void* callback_user_ = nullptr;
  int open_value_ = 0;
};

class H264Decoder : public VideoDecoder {
 public:
  ~H264Decoder() override;
  bool Open(int mode, int a, int b, int c, int d) override;

 protected:
  bool DecodeUnit(const uint8_t* data, int length, PlanarPicture* raw, int* number) override;

 private:
  void* outside_ = nullptr;
};

// The luma mapping of one brightness and contrast setting.
uint8_t AdjustedLuma(int y, int brightness, int contrast);

// Plain functions the channel player calls; each does nothing (or answers
// null / false) for a null decoder and never lets a failure out.
std::unique_ptr<VideoDecoder> CreateVideoDecoder(int mode, int codec, int a, int b, int c);
const PlanarPicture* DecodeVideo(VideoDecoder* decoder, const uint8_t* data, int length, int* width, int* height);
void SetDecodedPictureCallback(VideoDecoder* decoder, void* handle, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                               void* user);
bool SetDecoderBrightness(VideoDecoder* decoder, int value);
bool SetDecoderContrast(VideoDecoder* decoder, int value);

}  // namespace viruzudo
