#include "h264dec/qz264dec.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "avlog/codec_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

struct Decoder {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* shown = nullptr;    // the picture last answered
  AVFrame* next = nullptr;     // receives the next one
  AVBufferRef* store = nullptr;  // the units' bytes, reused while nobody else holds them
  int32_t answered = 0;
  ~Decoder() {
    av_buffer_unref(&store);
    av_frame_free(&next);
    av_frame_free(&shown);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

// Takes one picture out of the decoder if it has one; fills `picture`.
int TakePicture(Decoder* d, Qz264DecPicture* picture) {
  if (avcodec_receive_frame(d->context, d->next) != 0) return 1;
  // Only 8-bit 4:2:0 is answered; anything else is dropped.
  if (d->next->format != AV_PIX_FMT_YUV420P && d->next->format != AV_PIX_FMT_YUVJ420P) {
    av_frame_unref(d->next);
    return 1;
  }
  // The picture answered before is released only now, so its planes stay
  // valid while the caller still looks at them.
  av_frame_unref(d->shown);
  std::swap(d->shown, d->next);
  const AVFrame* f = d->shown;
  picture->y = f->data[0];
  picture->u = f->data[1];
  picture->v = f->data[2];
  picture->width = f->width;
  picture->height = f->height;
  picture->luma_stride = f->linesize[0];
  picture->chroma_stride = f->linesize[1];
  picture->number = ++d->answered;
  return 0;
}

}  // namespace

extern "C" {

void* Qz264DecCreate(const Qz264DecParams* params) {
  if (!params) return nullptr;
  // Damaged units make the decoder complain once per picture: trace lines.
  platform::avlog::RouteToTrace();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return nullptr;
  auto* d = new Decoder;
  d->context = avcodec_alloc_context3(codec);
  d->packet = av_packet_alloc();
  d->shown = av_frame_alloc();
  d->next = av_frame_alloc();
  if (!d->context || !d->packet || !d->shown || !d->next) {
    delete d;
    return nullptr;
  }
  // One thread per channel: many channels share the machine's cores, and a
  // single-threaded decoder answers each picture as soon as its unit is in.
  d->context->thread_count = 1;
  if (avcodec_open2(d->context, codec, nullptr) < 0) {
    delete d;
    return nullptr;
  }
  return d;
}

int Qz264DecAU(void* decoder, const uint8_t* data, int length, int, int, Qz264DecPicture* picture, int flush) {
  auto* d = static_cast<Decoder*>(decoder);
  if (!d || !picture || length < 0) return -1;
  if (flush || length == 0 || !data) return TakePicture(d, picture);
  // One buffer serves unit after unit: a new one only when the decoder still
  // holds the last or it is too small.
  const std::size_t needed = static_cast<std::size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!d->store || !av_buffer_is_writable(d->store) || d->store->size < needed) {
    av_buffer_unref(&d->store);
    d->store = av_buffer_alloc(std::max<std::size_t>(needed, 64 * 1024));
    if (!d->store) return -1;
  }
  d->packet->buf = av_buffer_ref(d->store);
  if (!d->packet->buf) return -1;
  d->packet->data = d->store->data;
  d->packet->size = length;
  std::copy(data, data + length, d->packet->data);
  std::fill(d->packet->data + length, d->packet->data + needed, uint8_t{0});
  int sent = avcodec_send_packet(d->context, d->packet);
  if (sent == AVERROR(EAGAIN)) {
    // A picture is still waiting: the caller did not ask for it; drop it so
    // the new unit goes in.
    while (avcodec_receive_frame(d->context, d->next) == 0) av_frame_unref(d->next);
    sent = avcodec_send_packet(d->context, d->packet);
  }
  av_packet_unref(d->packet);
  if (sent < 0) return 1;
  return TakePicture(d, picture);
}

void Qz264DecDestroy(void* decoder) { delete static_cast<Decoder*>(decoder); }

}
