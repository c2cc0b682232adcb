#include "playersdk/frame_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace playersdk {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// After each plane, as libavcodec leaves: 16 bytes and the widest vector
// alignment it builds for, less one; planes start on 64-byte bounds.
constexpr std::size_t kPlanePadding = 16 + 64 - 1;
constexpr std::size_t kPlaneAlign = 64;

void FreeBlock(void*, uint8_t* data) { std::free(data); }

// A block for one picture. Pictures of less than half a huge page take
// ordinary memory: a huge page each would cost more memory than the few
// address translations they need save.
AVBufferRef* AllocateBlock(void*, std::size_t size) {
  const bool huge = size >= kHugePage / 2;
  const std::size_t align = huge ? kHugePage : kPlaneAlign;
  const std::size_t rounded = (size + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded);
  if (!block) return nullptr;
  // Advice only: without huge pages the block serves as it is.
  if (huge) madvise(block, rounded, MADV_HUGEPAGE);
  AVBufferRef* ref = av_buffer_create(static_cast<uint8_t*>(block), size, FreeBlock, nullptr, 0);
  if (!ref) std::free(block);
  return ref;
}

}  // namespace

FramePool::~FramePool() { av_buffer_pool_uninit(&blocks_); }

void FramePool::Attach(AVCodecContext* context) {
  if (!context || !context->codec || !(context->codec->capabilities & AV_CODEC_CAP_DR1)) return;
  context->opaque = this;
  context->get_buffer2 = &FramePool::GetBuffer;
  // The pool is used from the one decoding thread alone.
  context->thread_type &= ~FF_THREAD_FRAME;
}

bool FramePool::Prepare(AVCodecContext* context, const AVFrame* frame) {
  if (blocks_ && frame->width == width_ && frame->height == height_ && frame->format == format_) return true;
  av_buffer_pool_uninit(&blocks_);
  width_ = height_ = 0;
  format_ = -1;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int w = frame->width, h = frame->height;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(context, &w, &h, align);
  // Widths made larger until every plane's row length is a multiple of its
  // alignment, as libavcodec does.
  int linesize[4] = {};
  for (int tries = 0;; ++tries) {
    if (tries == 16 || av_image_fill_linesizes(linesize, format, w) < 0) return false;
    bool aligned = true;
    for (int i = 0; i < 4; ++i) aligned = aligned && (align[i] <= 0 || linesize[i] % align[i] == 0);
    if (aligned) break;
    w += w & ~(w - 1);
  }
  ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  std::size_t sizes[4] = {};
  if (av_image_fill_plane_sizes(sizes, format, h, lines) < 0) return false;
  std::size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    linesize_[i] = linesize[i];
    offset_[i] = total;
    if (sizes[i]) total += (sizes[i] + kPlanePadding + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign;
  }
  blocks_ = av_buffer_pool_init2(total, this, AllocateBlock, nullptr);
  if (!blocks_) return false;
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  return true;
}

int FramePool::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  auto* pool = static_cast<FramePool*>(context->opaque);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const bool own = pool && desc && !(desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) &&
                   frame->width > 0 && frame->height > 0;
  if (!own || !pool->Prepare(context, frame))
    return avcodec_default_get_buffer2(context, frame, flags);
  frame->buf[0] = av_buffer_pool_get(pool->blocks_);
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  for (int i = 0; i < 4; ++i) {
    frame->linesize[i] = pool->linesize_[i];
    frame->data[i] = pool->linesize_[i] ? frame->buf[0]->data + pool->offset_[i] : nullptr;
  }
  frame->extended_data = frame->data;
  return 0;
}

}  // namespace playersdk
