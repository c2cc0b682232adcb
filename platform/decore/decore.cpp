/*
 * Decodes MPEG-4 video through libavcodec behind the single function decore, which casts its
 * untyped parameters by operation code. Open creates an Mpeg4 whose packet and frame serve every
 * later Decode. The planes returned point into that frame, so they are borrowed and end with the
 * next decode or close.
 */
#include "decore/decore.h"

#include "avlog/codec_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

struct Mpeg4 {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Mpeg4() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

int Open(void** out) {
  if (!out) return -1;
  platform::avlog::RouteToTrace();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!codec) return -1;
  auto* d = new Mpeg4;
  d->context = avcodec_alloc_context3(codec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->context || !d->packet || !d->frame) {
    delete d;
    return -1;
  }
  // One thread avoids the picture delay that frame threading brings.
  d->context->thread_count = 1;
  if (avcodec_open2(d->context, codec, nullptr) < 0) {
    delete d;
    return -1;
  }
  *out = d;
  return 0;
}

int Decode(Mpeg4* d, DecoreFrame* f) {
  if (!d || !f || !f->data || f->length <= 0) return -1;
  if (av_new_packet(d->packet, f->length) < 0) return -1;
  for (int i = 0; i < f->length; ++i) d->packet->data[i] = f->data[i];
  const int sent = avcodec_send_packet(d->context, d->packet);
  av_packet_unref(d->packet);
  if (sent < 0) return -1;
  // The last picture is let go only now, which is what kept its planes valid between calls.
  av_frame_unref(d->frame);
  // 1 means the packet was taken but no picture came out; -1 means it was refused.
  if (avcodec_receive_frame(d->context, d->frame) != 0) return 1;
  if (d->frame->format != AV_PIX_FMT_YUV420P) return 1;
  f->y = d->frame->data[0];
  f->u = d->frame->data[1];
  f->v = d->frame->data[2];
  f->width = d->frame->width;
  f->height = d->frame->height;
  f->luma_stride = d->frame->linesize[0];
  f->chroma_stride = d->frame->linesize[1];
  return 0;
}

}  // namespace

extern "C" int decore(void* decoder, int operation, void* param1, void*) {
  switch (operation) {
    case DECORE_OPEN: return Open(static_cast<void**>(param1));
    case DECORE_DECODE: return Decode(static_cast<Mpeg4*>(decoder), static_cast<DecoreFrame*>(param1));
    case DECORE_CLOSE: delete static_cast<Mpeg4*>(decoder); return 0;
    default: return -1;
  }
}
