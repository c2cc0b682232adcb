#include "playersdk/audio_output.h"

#include <algorithm>
#include <cstring>

#include "audioplayer/audio_block_decoder.h"
#include "wave/wave_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace playersdk {

struct AudioOutput::Buffer {
  platform::wave::WaveBuffer wave;
  std::vector<uint8_t> bytes;
  bool queued = false;
};

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() {
  if (out_) out_->Close();
  out_.reset();
  swr_free(&resampler_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

bool AudioOutput::Open(const AudioFormat& format, bool with_device) {
  if (format.block_kind >= 0) {
    blocks_ = std::make_unique<platform::audioplayer::AudioBlockDecoder>();
    block_kind_ = format.block_kind;
    channels_ = 1;
    rate_ = 8000;
  } else if (format.codec) {
    const AVCodec* codec = avcodec_find_decoder(format.codec->codec_id);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!context_ || !packet_ || !frame_) return false;
    if (avcodec_parameters_to_context(context_, format.codec) < 0) return false;
    if (avcodec_open2(context_, codec, nullptr) < 0) return false;
    if (context_->sample_rate <= 0 || context_->ch_layout.nb_channels <= 0) return false;
    channels_ = std::min(2, context_->ch_layout.nb_channels);
    rate_ = context_->sample_rate;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, channels_);
    if (swr_alloc_set_opts2(&resampler_, &out_layout, AV_SAMPLE_FMT_S16, rate_, &context_->ch_layout,
                            context_->sample_fmt, rate_, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0)
      return false;
  } else {
    return false;
  }
  if (!with_device) return true;
  out_ = platform::wave::WaveOut::Open(platform::wave::PcmFormat{channels_, rate_},
                                       [this](platform::wave::WaveBuffer* b) { Released(b); });
  if (!out_) return false;
  out_->SetVolume(volume_[0], volume_[1]);
  return true;
}

void AudioOutput::Take(const Packet& packet, bool play) {
  pcm_.clear();
  if (blocks_) {
    const int block = packet.audio_block_size;
    if (block <= 0) return;
    for (std::size_t at = 0; at + static_cast<std::size_t>(block) <= packet.data.size();
         at += static_cast<std::size_t>(block))
      blocks_->Decode(packet.data.data() + at, block, block_kind_, &pcm_);
  } else if (context_) {
    if (packet.data.empty() || av_new_packet(packet_, static_cast<int>(packet.data.size())) < 0) return;
    std::memcpy(packet_->data, packet.data.data(), packet.data.size());
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0) return;
    while (avcodec_receive_frame(context_, frame_) >= 0) {
      const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
      if (room > 0) {
        const std::size_t at = pcm_.size();
        pcm_.resize(at + static_cast<std::size_t>(room) * channels_);
        uint8_t* dst = reinterpret_cast<uint8_t*>(pcm_.data() + at);
        const int n = swr_convert(resampler_, &dst, room, const_cast<const uint8_t**>(frame_->extended_data),
                                  frame_->nb_samples);
        pcm_.resize(at + static_cast<std::size_t>(std::max(0, n)) * channels_);
      }
      av_frame_unref(frame_);
    }
  }
  if (play && !pcm_.empty()) Play(pcm_.data(), pcm_.size());
}

void AudioOutput::Play(const int16_t* samples, std::size_t count) {
  if (!out_) return;
  Buffer* b = nullptr;
  {
    std::lock_guard<std::mutex> guard(buffers_lock_);
    if (!free_.empty()) {
      b = free_.back();
      free_.pop_back();
    } else {
      buffers_.push_back(std::make_unique<Buffer>());
      b = buffers_.back().get();
    }
  }
  b->bytes.resize(count * 2);
  std::memcpy(b->bytes.data(), samples, count * 2);
  b->wave.data = b->bytes.data();
  b->wave.size = b->bytes.size();
  b->queued = true;
  out_->Write(&b->wave);
}

void AudioOutput::Released(platform::wave::WaveBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffers_lock_);
  for (auto& b : buffers_)
    if (&b->wave == buffer && b->queued) {
      b->queued = false;
      free_.push_back(b.get());
    }
}

void AudioOutput::Reset() {
  if (out_) out_->Reset();
  {
    // The buffers the device dropped are retired rather than reused: one it
    // had just finished may still be handed back late. They stay allocated
    // until the file closes, so a late hand-back never names a new buffer.
    std::lock_guard<std::mutex> guard(buffers_lock_);
    for (auto& b : buffers_)
      if (b->queued) retired_.push_back(std::move(b));
    std::erase(buffers_, nullptr);
  }
  if (context_) avcodec_flush_buffers(context_);
}

void AudioOutput::SetVolume(uint16_t left, uint16_t right) {
  volume_[0] = left;
  volume_[1] = right;
  if (out_) out_->SetVolume(left, right);
}

}  // namespace playersdk
