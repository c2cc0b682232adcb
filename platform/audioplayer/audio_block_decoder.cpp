/*
 * Turns one audio block into 16-bit samples, picking a libavcodec decoder by the block's kind.
 * Decode strips or adjusts the block's head where the kind needs it, CodecFor opens a decoder on
 * first use and keeps it for the object's life, and Run pushes one packet through it and appends
 * what comes out. Decoders hold state between blocks, so one object should serve one stream, and
 * calls must not overlap.
 */
#include "audioplayer/audio_block_decoder.h"

#include <algorithm>
#include <cmath>

#include "avlog/codec_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace platform::audioplayer {
namespace {

constexpr int kKindAmr = 1, kKindAdpcm = 3, kKindALaw = 4, kKindMuLaw = 5, kKindBareMuLaw = 6;
constexpr int kG711HeadBytes = 4, kAdpcmHeadBytes = 4;
constexpr int kAmrSpeechBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, 0, 0, 0, 0};

AVCodecID CodecIdOf(int kind) {
  switch (kind) {
    case kKindAmr: return AV_CODEC_ID_AMR_NB;
    case kKindAdpcm: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case kKindALaw: return AV_CODEC_ID_PCM_ALAW;
    case kKindMuLaw:
    case kKindBareMuLaw: return AV_CODEC_ID_PCM_MULAW;
    default: return AV_CODEC_ID_NONE;
  }
}

int16_t FromFloat(float f) {
  // Rounding can reach 32768 for an input of 1.0, hence the clamp.
  const long s = std::lrintf(f * 32768.0f);
  return static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
}

}  // namespace

struct AudioBlockDecoder::Codec {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Codec() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

AudioBlockDecoder::AudioBlockDecoder() = default;
AudioBlockDecoder::~AudioBlockDecoder() = default;

// A decoder enters the map only once it is open, so a failure returns null and the next block of
// that kind tries again.
AudioBlockDecoder::Codec* AudioBlockDecoder::CodecFor(int kind) {
  auto it = codecs_.find(kind);
  if (it != codecs_.end()) return it->second.get();
  platform::avlog::RouteToTrace();
  const AVCodec* codec = avcodec_find_decoder(CodecIdOf(kind));
  if (!codec) return nullptr;
  auto c = std::make_unique<Codec>();
  c->context = avcodec_alloc_context3(codec);
  c->packet = av_packet_alloc();
  c->frame = av_frame_alloc();
  if (!c->context || !c->packet || !c->frame) return nullptr;
  c->context->sample_rate = 8000;
  av_channel_layout_default(&c->context->ch_layout, 1);
  // ADPCM has four bits per sample, which the raw block doesn't tell the codec.
  if (kind == kKindAdpcm) c->context->bits_per_coded_sample = 4;
  if (avcodec_open2(c->context, codec, nullptr) < 0) return nullptr;
  return (codecs_[kind] = std::move(c)).get();
}

bool AudioBlockDecoder::Run(Codec& c, const uint8_t* data, int length, std::vector<int16_t>* out) {
  if (length <= 0 || av_new_packet(c.packet, length) < 0) return false;
  std::copy(data, data + length, c.packet->data);
  const int sent = avcodec_send_packet(c.context, c.packet);
  av_packet_unref(c.packet);
  if (sent < 0) return false;
  bool any = false;
  // Drains the codec until it wants more input or fails; one packet may give no frame.
  while (avcodec_receive_frame(c.context, c.frame) == 0) {
    const int n = c.frame->nb_samples;
    switch (c.frame->format) {
      case AV_SAMPLE_FMT_S16:
      case AV_SAMPLE_FMT_S16P: {
        const auto* s = reinterpret_cast<const int16_t*>(c.frame->data[0]);
        out->insert(out->end(), s, s + n);
        any = n > 0;
        break;
      }
      case AV_SAMPLE_FMT_FLT:
      case AV_SAMPLE_FMT_FLTP: {
        const auto* f = reinterpret_cast<const float*>(c.frame->data[0]);
        for (int i = 0; i < n; ++i) out->push_back(FromFloat(f[i]));
        any = n > 0;
        break;
      }
      default: break;
    }
    av_frame_unref(c.frame);
  }
  return any;
}

bool AudioBlockDecoder::Decode(const uint8_t* block, int length, int kind, std::vector<int16_t>* out) {
  if (!block || length <= 0 || !out) return false;
  Codec* codec = CodecFor(kind);
  if (!codec) return false;
  switch (kind) {
    case kKindMuLaw:
      return length > kG711HeadBytes && Run(*codec, block + kG711HeadBytes, length - kG711HeadBytes, out);
    case kKindAdpcm: {
      if (length < kAdpcmHeadBytes) return false;
      // The block belongs to the caller and is const, so the head is changed in a copy. The IMA
      // step table ends at index 88: a head byte of 200 becomes 88.
      std::vector<uint8_t> copy(block, block + length);
      copy[2] = std::min<uint8_t>(copy[2], 88);
      copy[3] = 0;
      return Run(*codec, copy.data(), length, out);
    }
    case kKindAmr: {
      bool any = false;
      for (int at = 0; at < length;) {
        const int frame = 1 + kAmrSpeechBytes[(block[at] >> 3) & 0x0F];
        // A frame cut off by the block's end is dropped, while those before it count. Of 40 bytes
        // starting with 0x3C, the first 32 are decoded; if the 8 left start with 0x3C too, they
        // are not.
        if (at + frame > length) break;
        any |= Run(*codec, block + at, frame, out);
        at += frame;
      }
      return any;
    }
    default: return Run(*codec, block, length, out);
  }
}

}  // namespace platform::audioplayer
