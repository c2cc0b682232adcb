// The baseline several benchmarks measure a player against: one H.264
// decoder of libavcodec on the calling thread, single-threaded as the
// players' are, with nothing around it (no conversion, no display).
// Link bench_plain_decoder to use it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>
#include <span>

namespace bench {

class PlainDecoder {
 public:
  PlainDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context_) {
      context_->thread_count = 1;
      if (avcodec_open2(context_, codec, nullptr) != 0) avcodec_free_context(&context_);
    }
  }
  ~PlainDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  PlainDecoder(const PlainDecoder&) = delete;
  PlainDecoder& operator=(const PlainDecoder&) = delete;

  // False when libavcodec could not give the decoder: it then decodes nothing.
  bool Ok() const { return context_ && packet_ && frame_; }

  // Decodes one access unit; `each(const AVFrame&)` sees every picture that
  // comes out. The number of those pictures.
  template <typename Each>
  int Decode(std::span<const std::uint8_t> unit, Each&& each) {
    if (!Ok() || unit.empty() || av_new_packet(packet_, static_cast<int>(unit.size())) != 0) return 0;
    std::memcpy(packet_->data, unit.data(), unit.size());
    avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    return Drain(each);
  }
  int Decode(std::span<const std::uint8_t> unit) {
    return Decode(unit, [](const AVFrame&) {});
  }

  // Ends the stream: the pictures the decoder still held, as Decode gives them.
  template <typename Each>
  int Flush(Each&& each) {
    if (!Ok()) return 0;
    avcodec_send_packet(context_, nullptr);
    return Drain(each);
  }
  int Flush() {
    return Flush([](const AVFrame&) {});
  }

 private:
  template <typename Each>
  int Drain(Each& each) {
    int pictures = 0;
    while (avcodec_receive_frame(context_, frame_) == 0) {
      ++pictures;
      each(static_cast<const AVFrame&>(*frame_));
      av_frame_unref(frame_);
    }
    return pictures;
  }

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = av_packet_alloc();
  AVFrame* frame_ = av_frame_alloc();
};

}  // namespace bench
