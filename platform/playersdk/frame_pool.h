// The memory a video decoder decodes its pictures into: each picture's
// planes in one block, kept for reuse while the picture size stays the same;
// the blocks of pictures of 1 MB and more (720p and up) aligned to 2 MB and
// the kernel asked to back them with huge pages. A 1080p picture then takes
// two entries of the address translation caches instead of some 800, which
// the decoder's motion compensation, reading across the previous picture,
// would otherwise miss again after every wait for a picture's time. The
// same picture layout as libavcodec's own buffers (its alignment and
// padding); codecs that cannot take the caller's buffers, hardware and
// palette formats get libavcodec's own. For one decoding thread.
#pragma once

#include <cstddef>

extern "C" {
struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
}

namespace playersdk {

class FramePool {
 public:
  FramePool() = default;
  // Pictures still held keep their blocks until they are freed.
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Makes `context` (made for its codec, not yet opened) decode into this
  // pool, which must outlive the context.
  void Attach(AVCodecContext* context);

 private:
  static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
  bool Prepare(AVCodecContext* context, const AVFrame* frame);

  AVBufferPool* blocks_ = nullptr;
  int width_ = 0, height_ = 0, format_ = -1;
  int linesize_[4] = {};
  std::size_t offset_[4] = {};
};

}  // namespace playersdk
