// The video decoder of one open file, on libavcodec: packets in decoding
// order go in, pictures in showing order come out, each with the time and
// byte position of the packet it came from. One decoding thread.
#pragma once

#include <deque>

#include "playersdk/frame_pool.h"
#include "playersdk/media_source.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace playersdk {

// A decoded picture; owns its frame.
struct DecodedPicture {
  AVFrame* frame = nullptr;
  int64_t pts_us = 0;
  int64_t position = -1;
  DecodedPicture() = default;
  DecodedPicture(DecodedPicture&& other) noexcept;
  DecodedPicture& operator=(DecodedPicture&& other) noexcept;
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;
  ~DecodedPicture();
};

class VideoDecoder {
 public:
  ~VideoDecoder();
  // `parameters` NULL: H.264. False when the decoder cannot be opened.
  bool Open(const AVCodecParameters* parameters);
  // Decodes one packet; pictures that came out are appended. False when the
  // decoder failed for good (out of memory).
  bool Decode(const Packet& packet, std::deque<DecodedPicture>* out);
  // The pictures still held at the end of the stream.
  void Drain(std::deque<DecodedPicture>* out);
  // Forgets everything held (after a seek).
  void Flush();

 private:
  void Receive(std::deque<DecodedPicture>* out);
  FramePool frames_;  // outlives context_
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t last_pts_ = 0;
};

}  // namespace playersdk
