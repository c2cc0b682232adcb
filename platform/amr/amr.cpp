/*
 * Decodes AMR-NB speech through libavcodec, one storage-form frame per call. The state a caller
 * holds is an AmrDecoder made by AMR_Decode_Init; its packet and frame are reused by every
 * AMR_Decode_Frame until AMR_Decode_Exit deletes it. The codec predicts from earlier frames, so
 * one state serves one stream, fed in order.
 */
#include "amr/amr.h"

#include <cmath>

#include "avlog/codec_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

// Speech bytes by frame type (bits 3..6 of the first byte).
constexpr int kSpeechBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};

struct AmrDecoder {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // The free functions accept null, so a half-built decoder can be deleted too.
  ~AmrDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

// Full scale 1.0 gives 32768, one too many for int16, and is held at 32767.
int16_t ToSample(float f) {
  const long s = std::lrintf(f * 32768.0f);
  return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

}  // namespace

extern "C" {

int AMR_Decode_Init(void** state) {
  if (!state) return -1;
  *state = nullptr;
  platform::avlog::RouteToTrace();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AMR_NB);
  if (!codec) return -1;
  auto* d = new AmrDecoder;
  d->context = avcodec_alloc_context3(codec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->context || !d->packet || !d->frame) {
    delete d;
    return -1;
  }
  d->context->sample_rate = 8000;
  av_channel_layout_default(&d->context->ch_layout, 1);
  if (avcodec_open2(d->context, codec, nullptr) < 0) {
    delete d;
    return -1;
  }
  *state = d;
  return 0;
}

// A first byte of 0x3C holds type 7, so 31 bytes follow.
int AMR_Get_Length(int, uint8_t first_byte) { return kSpeechBytes[(first_byte >> 3) & 0x0F]; }

int AMR_Decode_Frame(void* state, const uint8_t* frame, int16_t* output, int mode) {
  auto* d = static_cast<AmrDecoder*>(state);
  if (!d || !frame || !output) return -1;
  // The caller must supply this many bytes, as no block length is passed.
  const int length = 1 + AMR_Get_Length(mode, frame[0]);
  if (av_new_packet(d->packet, length) < 0) return -1;
  for (int i = 0; i < length; ++i) d->packet->data[i] = frame[i];
  const int sent = avcodec_send_packet(d->context, d->packet);
  av_packet_unref(d->packet);
  if (sent < 0) return -1;
  if (avcodec_receive_frame(d->context, d->frame) != 0) return -1;
  int result = -1;
  // With one channel, packed and planar floats both lie in data[0].
  if (d->frame->nb_samples == kAmrSamplesPerFrame && (d->frame->format == AV_SAMPLE_FMT_FLT || d->frame->format == AV_SAMPLE_FMT_FLTP)) {
    const auto* in = reinterpret_cast<const float*>(d->frame->data[0]);
    for (int i = 0; i < kAmrSamplesPerFrame; ++i) output[i] = ToSample(in[i]);
    result = 0;
  }
  av_frame_unref(d->frame);
  return result;
}

void AMR_Decode_Exit(void** state) {
  if (!state) return;
  delete static_cast<AmrDecoder*>(*state);
  *state = nullptr;
}

}
