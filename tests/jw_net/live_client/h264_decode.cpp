/*
 * Runs a list of frames through libavcodec's H.264 decoder, counts the pictures that come out and
 * copies the luma of the first. DecodeH264 keeps one Decoder for the whole run, because later
 * frames may refer to earlier ones, and passes each frame to Send in order. A last Send with null
 * data drains the pictures the codec still holds back for reordering. A decoder that can't be set
 * up gives -1, distinct from 0 pictures.
 */
#include "h264_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}


namespace palomer::test {
namespace {

class Decoder {
 public:
  Decoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    context_ = avcodec_alloc_context3(codec);
    // avcodec_free_context also nulls the pointer, which is how ok() learns that the open failed.
    if (context_ != nullptr && avcodec_open2(context_, codec, nullptr) != 0) avcodec_free_context(&context_);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }
  bool ok() const { return context_ != nullptr && frame_ != nullptr && packet_ != nullptr; }

  // Sends one frame (or the flush when data is null) and drains the pictures.
  void Send(const uint8_t* data, std::size_t size, DecodedPicture* first) {
    if (data != nullptr) {
      // av_new_packet adds the zeroed padding libavcodec requires behind the data, which the
      // caller's vector doesn't have.
      if (av_new_packet(packet_, static_cast<int>(size)) != 0) return;
      std::copy(data, data + size, packet_->data);
      avcodec_send_packet(context_, packet_);
      av_packet_unref(packet_);
    } else {
      avcodec_send_packet(context_, nullptr);
    }
    while (avcodec_receive_frame(context_, frame_) == 0) {
      if (count_ == 0 && first != nullptr) {
        first->width = frame_->width;
        first->height = frame_->height;
        first->luma.clear();
        for (int y = 0; y < frame_->height; ++y) {
          // linesize may be larger than the width, so rows are copied one by one to leave luma
          // tightly packed.
          const uint8_t* row = frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0];
          first->luma.insert(first->luma.end(), row, row + frame_->width);
        }
      }
      ++count_;
      av_frame_unref(frame_);
    }
  }
  int count() const { return count_; }

 private:
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int count_ = 0;
};

}  // namespace

int DecodeH264(const std::vector<std::vector<uint8_t>>& frames, DecodedPicture* first) {
  Decoder d;
  if (!d.ok()) return -1;
  for (const auto& f : frames) d.Send(f.data(), f.size(), first);
  d.Send(nullptr, 0, first);
  return d.count();
}

}  // namespace palomer::test
