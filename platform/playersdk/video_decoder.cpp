#include "playersdk/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace playersdk {

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept
    : frame(other.frame), pts_us(other.pts_us), position(other.position) {
  other.frame = nullptr;
}

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
  if (this != &other) {
    av_frame_free(&frame);
    frame = other.frame;
    pts_us = other.pts_us;
    position = other.position;
    other.frame = nullptr;
  }
  return *this;
}

DecodedPicture::~DecodedPicture() { av_frame_free(&frame); }

VideoDecoder::~VideoDecoder() {
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

bool VideoDecoder::Open(const AVCodecParameters* parameters) {
  const AVCodec* codec = avcodec_find_decoder(parameters ? parameters->codec_id : AV_CODEC_ID_H264);
  if (!codec) return false;
  context_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  if (!context_ || !packet_) return false;
  if (parameters && avcodec_parameters_to_context(context_, parameters) < 0) return false;
  context_->thread_count = 1;
  context_->pkt_timebase = AVRational{1, 1000000};
  frames_.Attach(context_);
  return avcodec_open2(context_, codec, nullptr) >= 0;
}

bool VideoDecoder::Decode(const Packet& packet, std::deque<DecodedPicture>* out) {
  if (packet.data.empty()) return true;
  if (av_new_packet(packet_, static_cast<int>(packet.data.size())) < 0) return false;
  std::copy(packet.data.begin(), packet.data.end(), packet_->data);
  packet_->pts = packet.pts_us;
  packet_->dts = packet.dts_us;
  packet_->pos = packet.position;
  packet_->flags = packet.key ? AV_PKT_FLAG_KEY : 0;
  const int r = avcodec_send_packet(context_, packet_);
  av_packet_unref(packet_);
  if (r == AVERROR(ENOMEM)) return false;
  Receive(out);
  return true;
}

void VideoDecoder::Drain(std::deque<DecodedPicture>* out) {
  avcodec_send_packet(context_, nullptr);
  Receive(out);
  avcodec_flush_buffers(context_);
}

void VideoDecoder::Flush() { avcodec_flush_buffers(context_); }

void VideoDecoder::Receive(std::deque<DecodedPicture>* out) {
  for (;;) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    if (avcodec_receive_frame(context_, frame) < 0) {
      av_frame_free(&frame);
      return;
    }
    DecodedPicture p;
    p.frame = frame;
    const int64_t ts = frame->best_effort_timestamp;
    p.pts_us = ts != AV_NOPTS_VALUE ? ts : last_pts_;
    last_pts_ = p.pts_us;
    p.position = frame->pkt_pos;
    out->push_back(std::move(p));
  }
}

}  // namespace playersdk
